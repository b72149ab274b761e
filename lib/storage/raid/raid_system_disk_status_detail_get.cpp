/*
 * Reports how a disk stands in the root and swap arrays by searching both member lists for it.
 * Each state is the member's status, or RAID_DISK_NOT_MEMBER where the disk is absent. The result
 * is 1 if at least one array holds the disk, 0 if neither does and -1 on failure.
 */
#include <syslog.h>

#include "common/log.h"
#include "raid_internal.h"
#include "tarv/disk.h"
#include "tarv/error.h"

// Names the bad states, so any other value, including a state added later, counts as good.
int RaidSystemDiskStatusIsGood(int state)
{
    return state == RAID_DISK_NOT_MEMBER || state == RAID_DISK_FAILED || state == RAID_DISK_CRASHED ? 0 : 1;
}

int TARVRaidSystemDiskStatusDetailGet(const RAID_SYSTEM_INFO *pSystem, const char *szDiskPath, int *pRootState,
                                      int *pSwapState)
{
    if (pSystem == nullptr || pSystem->pRoot == nullptr || pSystem->pSwap == nullptr || szDiskPath == nullptr ||
        pRootState == nullptr || pSwapState == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char disk[64];
    // The lists are searched by disk, so a partition number is removed first.
    if (TARVDiskPartitionNumRemove(szDiskPath, disk, sizeof(disk)) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Each pointer is read only if its search returned 1. Both searches finish before the outputs
    // are written, so a failed one leaves both untouched.
    RAID_DISK_LIST *root = nullptr, *swap = nullptr;
    const int inRoot = TARVRaidDiskListSearch(pSystem->pRoot->pMembers, disk, &root);
    if (inRoot < 0) {
        TARV_LOG(LOG_ERR, "Fail to check root RAID");
        return -1;
    }
    const int inSwap = TARVRaidDiskListSearch(pSystem->pSwap->pMembers, disk, &swap);
    if (inSwap < 0) {
        TARV_LOG(LOG_ERR, "Fail to check swap RAID");
        return -1;
    }
    *pRootState = inRoot == 1 ? root->status : RAID_DISK_NOT_MEMBER;
    *pSwapState = inSwap == 1 ? swap->status : RAID_DISK_NOT_MEMBER;
    return inRoot == 1 || inSwap == 1 ? 1 : 0;
}
