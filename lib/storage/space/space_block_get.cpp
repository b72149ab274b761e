/*
 * Reads the block of a space from its disk or, for other device types, from the first RAID that
 * yields one. For RAIDs the result is 1 when a block was found and 0 when none gave one; a RAID
 * that fails is logged and the next is tried, so failures alone also end in 0.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/space.h"

int TARVSpaceBlockGet(const SPACE_INFO *space, TARV_BLOCK *block)
{
    if (space == nullptr || block == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (space->deviceType == SPACE_DEVICE_DISK)
        return TARVSpaceDiskBlockGet(space->szDevPath, block);
    for (const RAID_LIST *r = space->pRaidList; r != nullptr; r = r->next) {
        if (r->pInfo == nullptr)
            continue;
        const int rc = TARVSpaceRaidBlockGet(r->pInfo, block);
        if (rc == 1)
            return 1;
        if (rc < 0)
            TARV_LOG(LOG_ERR, "failed to get RAID block of [%s]", r->pInfo->szPath);
    }
    return 0;
}
