/*
 * Tells whether an array can take a numbered task now and how many disks that task would need.
 * TARVSpaceIsRaidCanDo first turns away arrays that are syncing, have crashed or rebuilding
 * members, or are degraded, then lets Decide apply the rule for the task and the array level. The
 * limits are filled only once those checks pass, so a caller that gets 0 may find its struct
 * untouched.
 */
#include <algorithm>

#include "common/log.h"
#include "tarv/space.h"

namespace {

// An array without members has none of any state (and is no bad argument).
int Count(const RAID_INFO &raid, int mask)
{
    return raid.pMembers == nullptr ? 0 : TARVRaidDiskCount(raid.pMembers, mask);
}

struct Answer {
    bool allowed;
    int max, min;
};

Answer Decide(int task, const RAID_INFO &raid)
{
    const int n = raid.raidDisks;
    const int level = raid.level;
    const bool normal = raid.status == RAID_STATUS_NORMAL;
    const bool raid1 = level == RAID_LEVEL_RAID1;
    const bool raid5 = level == RAID_LEVEL_RAID5;
    switch (task) {
    case 4: {
        // Members present but not normal count as missing too: raidDisks 4 with 3 normal gives 1,
        // so exactly one disk is asked for.
        const int missing = n - Count(raid, RAID_DISK_NORMAL);
        if (raid.status == RAID_STATUS_DEGRADED && missing > 0)
            return {true, missing, 1};
        return {false, missing, 0};
    }
    case 5:
        if ((raid5 || level == RAID_LEVEL_RAID6 || level == RAID_LEVEL_LINEAR) && normal)
            return {true, SPACE_DISK_LIMIT_ANY, 1};
        break;
    case 6:
        if (level != RAID_LEVEL_RAID0 && level != RAID_LEVEL_RAID10 && level != RAID_LEVEL_LINEAR && normal)
            return {true, 0, 0};
        break;
    case 7:
        if (raid1 && n == 1)
            return {true, 3, 1};
        break;
    case 8:
        // The minimum tops the mirror up to three disks: n = 1 needs 2, n = 2 needs 1, and from 3
        // on it is 0.
        if (raid1)
            return {true, SPACE_DISK_LIMIT_ANY, n <= 2 ? 3 - n : 0};
        break;
    case 9:
        if (raid5)
            return {true, SPACE_DISK_LIMIT_ANY, Count(raid, RAID_DISK_HOTSPARE) > 0 ? 0 : 1};
        break;
    case 10:
        // Four disks are the ceiling: n = 2 leaves room for 2, while n = 4 leaves none and is
        // refused.
        if (raid1 && n >= 2 && 4 - n > 0)
            return {true, 4 - n, 1};
        return {false, 4 - n, 0};
    case 11:
        if (raid1)
            return {true, SPACE_DISK_LIMIT_ANY, 4 - n};
        if (raid5 && raid.spareDisks == 0)
            return {true, 1, 1};
        break;
    case 21:
        if ((raid5 || level == RAID_LEVEL_RAID6) && normal)
            return {true, 0, 0};
        break;
    default:
        TARV_LOG(LOG_ERR, "Bad parameters: task: %d", task);
        break;
    }
    return {false, 0, 0};
}

}  // namespace

int TARVSpaceIsRaidCanDo(int task, const RAID_INFO *raid, SPACE_DISK_LIMIT *limits)
{
    if (raid == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // A busy or broken array takes no task, and says nothing about disks.
    if (raid->sync.state != RAID_SYNC_NONE)
        return 0;
    if (Count(*raid, RAID_DISK_CRASHED | RAID_DISK_REBUILDING) > 0)
        return 0;
    // Task 4 is let through because Decide allows it only on a degraded array.
    if (task != 4 && raid->status == RAID_STATUS_DEGRADED)
        return 0;
    const Answer a = Decide(task, *raid);
    if (limits != nullptr) {
        // A negative count would read as "no limit" to the feasibility checks.
        limits->maxDisks = std::max(a.max, 0);
        limits->minDisks = std::max(a.min, 0);
        limits->ullMinDiskSize = raid->ullMemberSize;
    }
    return a.allowed ? 1 : 0;
}
