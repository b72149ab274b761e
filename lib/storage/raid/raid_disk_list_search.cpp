/*
 * Finds the member that lies on the same disk as a given path, returning 1, 0 for none or -1 for a
 * bad path.
 */
#include <cstring>

#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/raid.h"

int TARVRaidDiskListSearch(RAID_DISK_LIST *pMembers, const char *szDiskPath, RAID_DISK_LIST **ppFound)
{
    if (szDiskPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char disk[64];
    // Both sides lose their partition number before the comparison, so /dev/sda3 finds a member
    // /dev/sda5.
    if (TARVDiskPartitionNumRemove(szDiskPath, disk, sizeof(disk)) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (RAID_DISK_LIST *m = pMembers; m != nullptr; m = m->next) {
        char memberDisk[64];
        if (TARVDiskPartitionNumRemove(m->szPath, memberDisk, sizeof(memberDisk)) != 0)
            continue;
        if (strcmp(memberDisk, disk) == 0) {
            // The result points into the list and is not a copy.
            if (ppFound != nullptr)
                *ppFound = m;
            return 1;
        }
    }
    return 0;
}
