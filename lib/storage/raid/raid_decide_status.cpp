/*
 * Derives an array's overall status from its level, its expected disk count and the states of its
 * members. The number of disks not in sync is weighed against what the level can lose.
 */
#include <syslog.h>

#include "common/log.h"
#include "raid_internal.h"
#include "tarv/error.h"

int TARVRaidDecideStatus(const mdu_array_info_t *pArrayInfo, const RAID_DISK_LIST *pMembers, RAID_STATUS *pStatus)
{
    if (pArrayInfo == nullptr || pStatus == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int members = 0, inSync = 0, crashed = 0;
    for (const RAID_DISK_LIST *m = pMembers; m != nullptr; m = m->next) {
        ++members;
        if (m->status == RAID_DISK_NORMAL)
            ++inSync;
        else if (m->status == RAID_DISK_CRASHED)
            ++crashed;
    }
    const RAID_LEVEL level = tarv::raid::LevelFromMd(pArrayInfo->level);
    if (level == 0) {
        // Set here, so that a caller never acts on a code an earlier call left behind.
        TARV_LOG(LOG_ERR, "unknown raid level: %d", pArrayInfo->level);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const int tolerated = TARVRaidParityDiskCount(level, pArrayInfo->raid_disks);
    // One crashed member is enough, whatever redundancy is left, and so is an empty list.
    if (members == 0 || crashed > 0) {
        *pStatus = RAID_STATUS_CRASHED;
        return 0;
    }
    // Spares and rebuilding members aren't in sync, so they count as missing. If 1 loss is
    // tolerated, 3 of 4 in sync is degraded and 2 of 4 is crashed.
    const int missing = pArrayInfo->raid_disks - inSync;
    if (missing <= 0)
        *pStatus = RAID_STATUS_NORMAL;
    else if (tolerated >= missing)
        *pStatus = RAID_STATUS_DEGRADED;
    else
        *pStatus = RAID_STATUS_CRASHED;
    return 0;
}
