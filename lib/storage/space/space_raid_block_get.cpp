/*
 * Fetches the block of an array from the first member that yields one. Gives 1 when found, and 0
 * when no member had one.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/space.h"

int TARVSpaceRaidBlockGet(const RAID_INFO *raid, TARV_BLOCK *block)
{
    if (raid == nullptr || block == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (const RAID_DISK_LIST *m = raid->pMembers; m != nullptr; m = m->next) {
        const int rc = TARVSpaceDiskBlockGet(m->szPath, block);
        if (rc == 1)
            return 1;
        // A failing member is only logged, since the next may still hold the block.
        if (rc < 0)
            TARV_LOG(LOG_ERR, "Failed to get TARV-block of '%s'", m->szPath);
    }
    return 0;
}
