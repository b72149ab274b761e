/*
 * Puts a disk into the system arrays: partition 1 into /dev/md0 and, for a disk assigned to swap,
 * partition 2 into /dev/md1. A failure at the second step returns -1 with the first partition
 * already added.
 */
#include <syslog.h>

#include "common/log.h"
#include "raid_internal.h"
#include "tarv/disk.h"

int TARVRaidSystemAdd(const char *szDiskPath)
{
    if (szDiskPath == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    char part[128];
    if (TARVDiskDevicePartitionPathGet(szDiskPath, 1, part, sizeof(part)) != 0 || TARVRaidAdd("/dev/md0", part) != 0) {
        TARV_LOG(LOG_ERR, "Failed to add %s into /dev/md0", szDiskPath);
        return -1;
    }
    // Zero and negative answers both skip the swap array and still lead to success.
    if (TARVDiskIsAssignedToSwap(szDiskPath) > 0) {
        if (TARVDiskDevicePartitionPathGet(szDiskPath, 2, part, sizeof(part)) != 0 ||
            TARVRaidAdd("/dev/md1", part) != 0) {
            TARV_LOG(LOG_ERR, "Failed to add %s into /dev/md1", szDiskPath);
            return -1;
        }
    }
    return 0;
}
