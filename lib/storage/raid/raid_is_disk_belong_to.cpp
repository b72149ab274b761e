/*
 * Checks whether a disk carries a superblock with the same UUID as an array, answering 0 for a
 * failure as well as for a mismatch.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/raid.h"

int TARVRaidIsDiskBelongTo(RAID_INFO *pInfo, int partNo, const char *szDiskPath)
{
    if (pInfo == nullptr || szDiskPath == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return 0;
    }
    // Without a partition number the first member's is used: with member /dev/sda3, disk /dev/sdb
    // is checked at partition 3.
    if (partNo <= 0 && pInfo->pMembers != nullptr) {
        DISK_LOCATION loc{};
        if (TARVDiskPathParse(pInfo->pMembers->szPath, &loc) != 0) {
            TARV_LOG(LOG_ERR, "Bad disk path [%s]", pInfo->pMembers->szPath);
            return 0;
        }
        partNo = loc.partNo;
    }
    // This overwrites pInfo->szUUID, so the caller's struct changes.
    if (TARVRaidUUIDGet(pInfo->szPath, pInfo->szUUID, sizeof(pInfo->szUUID)) != 1) {
        TARV_LOG(LOG_ERR, "Failed to get RAID uuid [%s]", pInfo->szPath);
        return 0;
    }
    char device[128];
    if (partNo > 0) {
        if (TARVDiskDevicePartitionPathGet(szDiskPath, partNo, device, sizeof(device)) != 0)
            return 0;
    } else {
        const int n = snprintf(device, sizeof(device), "%s", szDiskPath);
        // A cut-off path could name another device, so 128 characters or more give 0.
        if (n < 0 || static_cast<size_t>(n) >= sizeof(device))
            return 0;
    }
    RAID_SUPERBLOCK sb{};
    if (TARVRaidSuperblockGet(device, &sb) != 1)
        return 0;
    return strcmp(sb.szUUID, pInfo->szUUID) == 0 ? 1 : 0;
}
