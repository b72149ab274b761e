/*
 * Counts the members whose status shares at least one bit with statusMask; a null list gives 0 and
 * sets an error code.
 */
#include "tarv/error.h"
#include "tarv/raid.h"

int TARVRaidDiskCount(const RAID_DISK_LIST *pMembers, int statusMask)
{
    if (pMembers == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    int count = 0;
    for (const RAID_DISK_LIST *m = pMembers; m != nullptr; m = m->next) {
        if (m->status & statusMask)
            ++count;
    }
    return count;
}
