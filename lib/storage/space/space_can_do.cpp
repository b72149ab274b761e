/*
 * Answers whether a storage space can take on a task such as expand or repair: 1 for yes, 0 for
 * no, -1 for a null space. TARVSpaceCanDo first turns away device types, empty array lists and
 * states that cannot qualify, then picks the rules by device type. Hybrid and Mixed decide on
 * their own, while the remaining types pass a status gate and then need one array that accepts the
 * task. Disk limits reach the caller only together with an answer of 1, and some accepted tasks
 * leave them untouched.
 */
#include <syslog.h>

#include <algorithm>

#include "common/log.h"
#include "tarv/space.h"

namespace {

// Hybrid accepts this task without asking an array, while Mixed and the several-arrays branch of
// TARVSpaceCanDo refuse it.
constexpr int kTaskAnyHybrid = 3;
constexpr int kTaskConvert = 6;
constexpr int kTaskExpandMore = 21;

// The first array of the space that accepts the task, its limits written into limits.
bool SomeArrayAccepts(int task, const SPACE_INFO *space, SPACE_DISK_LIMIT *limits)
{
    for (RAID_LIST *node = space->pRaidList; node != nullptr; node = node->next)
        if (node->pInfo != nullptr && TARVSpaceIsRaidCanDo(task, node->pInfo, limits) == 1)
            return true;
    return false;
}

void Write(SPACE_DISK_LIMIT *limits, int maxDisks, int minDisks)
{
    // Hybrid and Mixed hand on the caller's pointer unchecked, so a null one must be caught here.
    if (limits != nullptr) {
        limits->maxDisks = maxDisks;
        limits->minDisks = minDisks;
    }
}

int Hybrid(int task, const SPACE_INFO *space, SPACE_DISK_LIMIT *limits)
{
    switch (task) {
    case kTaskAnyHybrid:
        return 1;
    case SPACE_TASK_REPAIR: {
        // Only the degraded bit is tested, so other status bits may be set beside it; plain spaces
        // demand an exact match.
        if ((space->status & SPACE_STATUS_DEGRADED) == 0)
            return 0;
        // One disk can hold slices of several arrays, so the largest gap counts and not the sum:
        // arrays with 3 of 4 and 1 of 3 disks active give max(1, 2) = 2.
        int missing = 0;
        for (RAID_LIST *node = space->pRaidList; node != nullptr; node = node->next)
            if (node->pInfo != nullptr)
                missing = std::max(missing, node->pInfo->raidDisks - node->pInfo->activeDisks);
        Write(limits, missing, 1);
        return 1;
    }
    case SPACE_TASK_EXPAND:
        if (space->status != 0)
            return 0;
        Write(limits, SPACE_DISK_LIMIT_ANY, 1);
        return 1;
    case kTaskExpandMore: {
        // The array's own limits end in a scratch record: this task answers 1 without giving the
        // caller any.
        SPACE_DISK_LIMIT scratch{};
        return space->status == 0 && SomeArrayAccepts(task, space, &scratch) ? 1 : 0;
    }
    default:
        return 0;
    }
}

int Mixed(int task, const SPACE_INFO *space, SPACE_DISK_LIMIT *limits)
{
    SPACE_DISK_LIMIT scratch{};
    switch (task) {
    case SPACE_TASK_EXPAND:
        if (space->status != 0 || !SomeArrayAccepts(task, space, &scratch))
            return 0;
        Write(limits, SPACE_DISK_LIMIT_ANY, 1);
        return 1;
    case kTaskConvert:
        if (space->status != 0 || !SomeArrayAccepts(task, space, &scratch))
            return 0;
        Write(limits, SPACE_DISK_LIMIT_ANY, SPACE_DISK_LIMIT_ANY);
        return 1;
    case SPACE_TASK_REPAIR: {
        // Each accepting array adds its own maximum, so two arrays that can take 1 and 2 disks
        // give a limit of 3.
        int sum = 0;
        bool accepted = false;
        for (RAID_LIST *node = space->pRaidList; node != nullptr; node = node->next) {
            SPACE_DISK_LIMIT one{};
            if (node->pInfo != nullptr && TARVSpaceIsRaidCanDo(task, node->pInfo, &one) == 1) {
                accepted = true;
                sum += one.maxDisks;
            }
        }
        if (!accepted)
            return 0;
        Write(limits, sum, 1);
        return 1;
    }
    default:
        return 0;
    }
}

}  // namespace

int TARVSpaceCanDo(int task, const SPACE_INFO *space, SPACE_DISK_LIMIT *limits)
{
    if (space == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters for task: %d", task);
        return -1;
    }
    const int deviceType = space->deviceType;
    if (deviceType < SPACE_DEVICE_HYBRID || deviceType > SPACE_DEVICE_MULTI_MD || deviceType == SPACE_DEVICE_DISK)
        return 0;
    if (space->pRaidList == nullptr || SpaceIsAbnormal(space))
        return 0;
    SPACE_DISK_LIMIT scratch{};
    SPACE_DISK_LIMIT *out = limits != nullptr ? limits : &scratch;
    switch (deviceType) {
    case SPACE_DEVICE_HYBRID:
        return Hybrid(task, space, limits);
    case SPACE_DEVICE_MIXED:
        return Mixed(task, space, limits);
    case SPACE_DEVICE_PLAIN:
    case SPACE_DEVICE_OLD_EUNIT:
        // Repair needs a status of exactly degraded, and any other task needs a status of 0.
        if (space->status != (task == SPACE_TASK_REPAIR ? SPACE_STATUS_DEGRADED : 0))
            return 0;
        break;
    default:  // several arrays on partition 3
        if (task == SPACE_TASK_REPAIR) {
            if (space->status != SPACE_STATUS_DEGRADED)
                return 0;
        } else if (task == SPACE_TASK_EXPAND || task == kTaskExpandMore) {
            if (space->status != 0)
                return 0;
        } else if (task != kTaskConvert) {
            return 0;
        }
        break;
    }
    // The accepting array's limits stand only once the task is allowed.
    SPACE_DISK_LIMIT found{};
    if (!SomeArrayAccepts(task, space, &found))
        return 0;
    *out = found;
    return 1;
}
