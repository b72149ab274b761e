/*
 * Condenses a disk's root and swap states into one verdict: not a member, good, or in need of a
 * fix. TARVRaidSystemDiskStatusDetailGet supplies the states and the swap assignment decides which
 * swap state is right. Returns 1 for a member, 0 for none and -1 on failure; pState may be null
 * when only membership matters.
 */
#include <syslog.h>

#include "common/log.h"
#include "raid_internal.h"
#include "tarv/disk.h"
#include "tarv/error.h"

int TARVRaidSystemDiskStatusGet(const RAID_SYSTEM_INFO *pSystem, const char *szDiskPath, int *pState)
{
    if (pSystem == nullptr || pSystem->pRoot == nullptr || pSystem->pSwap == nullptr || szDiskPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int rootState = 0, swapState = 0;
    const int rc = TARVRaidSystemDiskStatusDetailGet(pSystem, szDiskPath, &rootState, &swapState);
    if (rc < 0) {
        TARV_LOG(LOG_ERR, "Fail to get system disk detail status");
        return -1;
    }
    if (rc == 0) {
        if (pState != nullptr)
            *pState = RAID_SYSTEM_DISK_NOT_MEMBER;
        return 0;
    }
    const int swap = TARVDiskIsAssignedToSwap(szDiskPath);
    // An assigned disk needs a good swap state, an unassigned one must be absent from the swap
    // array. A negative assignment answer fits neither case and gives RAID_SYSTEM_DISK_NEED_FIX.
    const bool good = RaidSystemDiskStatusIsGood(rootState) &&
                      ((swap > 0 && RaidSystemDiskStatusIsGood(swapState)) ||
                       (swap == 0 && swapState == RAID_DISK_NOT_MEMBER));
    if (pState != nullptr)
        *pState = good ? RAID_SYSTEM_DISK_GOOD : RAID_SYSTEM_DISK_NEED_FIX;
    return 1;
}
