/*
 * Turns a partition plan into a list of RAID actions for a hybrid space. Each plan node stands for
 * one partition number: if an array already lies on that number, its disks repair, mirror, migrate
 * or extend it, and otherwise they may form a new array. The planning steps share the node's disk
 * list and take out the disks they have placed, so a later step sees only what is left and the
 * plan is changed by the call. The actions gather in one list, which the caller receives only if
 * every node succeeded.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/log.h"
#include "space/space_internal.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/space.h"

namespace tarv::space {

// A maximum of -1 means that no upper count is set for the level, so a result of -1 is not a
// failure. RAID 5 gives -1 with a minimum of 3, RAID 1 gives 4 with a minimum of 1.
int SpaceRaidLevelDiskLimitGet(RAID_LEVEL level, SPACE_DISK_LIMIT *limits)
{
    int maxDisks = -1, minDisks = 0;
    switch (level) {
    case RAID_LEVEL_RAID0:
    case RAID_LEVEL_LINEAR:
        minDisks = 2;
        break;
    case RAID_LEVEL_RAID1:
        maxDisks = 4;
        minDisks = 1;
        break;
    case RAID_LEVEL_RAID5:
        minDisks = 3;
        break;
    case RAID_LEVEL_RAID6:
    case RAID_LEVEL_RAID10:
        minDisks = 4;
        break;
    default:
        break;
    }
    if (limits == nullptr)
        return level;
    limits->maxDisks = maxDisks;
    limits->minDisks = minDisks;
    return maxDisks;
}

}  // namespace tarv::space

namespace {

// A node without a disk list counts as having no disks.
int DiskCount(const SPACE_PARTITION_LIST *node) { return node->pDisks != nullptr ? node->pDisks->nItem : 0; }

// A new action on the array with the node's size, or NULL (logged).
SPACE_RAID_ACTION *NewAction(const char *raidPath, RAID_LEVEL level, int action, const SPACE_PARTITION_LIST *node)
{
    SPACE_RAID_ACTION *a = TARVSpaceRaidActionAlloc();
    if (a == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to search partition number in space RAID: part number = %d ", node->partNo);
        return nullptr;
    }
    // A path as long as the field leaves no room for its NUL. It is refused rather than cut, since
    // a cut path could name another array.
    if (strlen(raidPath) >= sizeof(a->szRaidPath)) {
        TARV_LOG(LOG_ERR, "RAID path too long: %s", raidPath);
        TARVSpaceRaidActionListFree(a);
        return nullptr;
    }
    memcpy(a->szRaidPath, raidPath, strlen(raidPath) + 1);
    a->level = level;
    a->action = action;
    a->ullSize = node->ullSize;
    return a;
}

// Adds partition partNo of the disk to the action's devices.
bool AddDevice(SPACE_RAID_ACTION *a, const char *disk, int partNo)
{
    char path[64];
    if (TARVDiskDevicePartitionPathGet(disk, partNo, path, sizeof(path)) != 0)
        return false;
    return TLIBCSzListPush(&a->pDevices, path) >= 0;
}

// Gives the disk a member partition lies on. An empty string means failure, so the caller must
// check for it before using the name.
std::string DiskOf(const char *member)
{
    char disk[64];
    if (TARVDiskPartitionNumRemove(member, disk, sizeof(disk)) != 0)
        return {};
    return disk;
}

// The array whose members lie on the partition number; 1 found, 0 none, -1.
int FindByPartNo(RAID_LIST *list, int partNo, RAID_INFO **found)
{
    for (RAID_LIST *node = list; node != nullptr; node = node->next) {
        RAID_INFO *raid = node->pInfo;
        if (raid == nullptr || raid->pMembers == nullptr)
            continue;
        // Only the first member is looked at, which relies on the members of an array sharing one
        // partition number. Arrays without members are passed over.
        DISK_LOCATION loc{};
        if (TARVDiskPathParse(raid->pMembers->szPath, &loc) != 0)
            return -1;
        if (loc.partNo == partNo) {
            *found = raid;
            return 1;
        }
    }
    return 0;
}

// Plans the first disk of the node as replacement for a missing member. The node must hold at
// least one disk, which the callers have checked.
int Repair(const RAID_INFO *raid, SPACE_PARTITION_LIST *node, SPACE_RAID_ACTION **actions)
{
    SPACE_RAID_ACTION *a = NewAction(raid->szPath, raid->level, SPACE_RAID_ACTION_REPAIR, node);
    if (a == nullptr)
        return -1;
    if (!AddDevice(a, TLIBCSzListGet(node->pDisks, 0), node->partNo)) {
        TARVSpaceRaidActionListFree(a);
        return -1;
    }
    // Taken out only once the action is complete, so that the add step that may follow does not
    // place the same disk twice.
    TLIBCSzListShift(node->pDisks);
    SpaceRaidActionListInsert(actions, a);
    return 0;
}

// Plans a new array from all disks of the node. Fewer disks than the redundancy needs is no error:
// the result is 0, no action is made and the disks stay in the node.
int NewArray(const SPACE_INFO *space, SPACE_PARTITION_LIST *node, int *created, SPACE_RAID_ACTION **actions)
{
    const int need = tarv::space::SpaceIntRedundantDiskCountGet(space->redundancy);
    if (need < 0) {
        TARV_LOG(LOG_ERR, "Failed to get minimal disk for QVA");
        return -1;
    }
    const int disks = DiskCount(node);
    if (disks < need)
        return 0;
    // Each new array of one decision gets a path of its own.
    TLIBSZLIST *paths = TLIBCSzListAlloc(128);
    if (paths == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to allocate list, errno=%X", TLIBCErrGet());
        return -1;
    }
    // Arrays planned earlier in this decision do not exist yet, so their paths still count as
    // unused. The second new array therefore asks for two paths and takes the last one, at index
    // 1.
    const int k = *created + 1;
    if (TARVSpacePathUnusedGet(SPACE_PATH_UNUSED_MD, k, &paths) != 0 || paths->nItem < k) {
        TARV_LOG(LOG_ERR, "Failed to get unused RAID Path");
        TLIBCSzListFree(paths);
        return -1;
    }
    // With redundancy 1, two disks make a RAID 1 and three or more a RAID 5; other redundancies
    // that pass the disk check get RAID 6.
    RAID_LEVEL level = RAID_LEVEL_RAID6;
    if (space->redundancy == 1)
        level = disks < 3 ? RAID_LEVEL_RAID1 : RAID_LEVEL_RAID5;
    SPACE_RAID_ACTION *a = NewAction(TLIBCSzListGet(paths, k - 1), level, SPACE_RAID_ACTION_CREATE, node);
    // NewAction has copied the path into the action, so the list is no longer needed.
    TLIBCSzListFree(paths);
    if (a == nullptr)
        return -1;
    for (int i = 0; i < disks; ++i) {
        if (!AddDevice(a, TLIBCSzListGet(node->pDisks, i), node->partNo)) {
            TARVSpaceRaidActionListFree(a);
            return -1;
        }
    }
    TLIBCSzListReset(node->pDisks);
    SpaceRaidActionListInsert(actions, a);
    *created = k;
    return 0;
}

// Plans the use of new disks for an array that already exists. The node must have at least one
// disk, since the RAID 1 step refuses an empty node.
int Existing(RAID_INFO *raid, SPACE_PARTITION_LIST *node, SPACE_RAID_ACTION **actions)
{
    if (raid->status == RAID_STATUS_CRASHED) {
        TARV_LOG(LOG_ERR, "RAID should not be crashed");
        return -1;
    }
    if (raid->status == RAID_STATUS_DEGRADED) {
        // A degraded RAID 5 with three new disks gets one through Repair and the other two through
        // the add step further down. A degraded RAID 1 is repaired this way only with a single new
        // disk; with more it is migrated at once, and the rest are added.
        if (raid->level != RAID_LEVEL_RAID1 || DiskCount(node) == 1) {
            if (Repair(raid, node, actions) != 0)
                return -1;
        } else {
            if (SpaceRaidActionRaid1Plan(raid, node, actions) != 0)
                return -1;
            return SpaceRaidActionAddDiskPlan(raid, node, actions);
        }
        // The repair may have used the only disk. Going on would make the RAID 1 step fail on an
        // empty node.
        if (DiskCount(node) == 0)
            return 0;
    }
    switch (raid->level) {
    case RAID_LEVEL_RAID1:
        // A healthy two-disk RAID 1 with one new disk yields a migration that names a present
        // member and leaves the new disk for the add action. A one-disk RAID 1 with one new disk
        // is mirrored, which uses the disk up, so no add follows.
        if (SpaceRaidActionRaid1Plan(raid, node, actions) != 0)
            return -1;
        return DiskCount(node) > 0 ? SpaceRaidActionAddDiskPlan(raid, node, actions) : 0;
    case RAID_LEVEL_RAID5:
    case RAID_LEVEL_RAID6:
        return SpaceRaidActionAddDiskPlan(raid, node, actions);
    default:
        TARV_LOG(LOG_ERR, "QVA RAID should not contains RAID other than RAID 1/5/6");
        return -1;
    }
}

}  // namespace

// The first action stays the head and each later one goes right behind it: A, B and C inserted in
// turn give A, C, B. The list takes over the action.
void SpaceRaidActionListInsert(SPACE_RAID_ACTION **ppList, SPACE_RAID_ACTION *action)
{
    if (ppList == nullptr || action == nullptr)
        return;
    if (*ppList == nullptr) {
        *ppList = action;
        return;
    }
    action->next = (*ppList)->next;
    (*ppList)->next = action;
}

// Puts all disks left in the node into one add action. An empty node gives 0 without an action,
// and the disk list is emptied only after every device path was accepted.
int SpaceRaidActionAddDiskPlan(const RAID_INFO *raid, SPACE_PARTITION_LIST *node, SPACE_RAID_ACTION **ppActions)
{
    if (raid == nullptr || node == nullptr || ppActions == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    const int disks = DiskCount(node);
    if (disks == 0)
        return 0;
    SPACE_RAID_ACTION *a = NewAction(raid->szPath, raid->level, SPACE_RAID_ACTION_ADD, node);
    if (a == nullptr)
        return -1;
    for (int i = 0; i < disks; ++i) {
        if (!AddDevice(a, TLIBCSzListGet(node->pDisks, i), node->partNo)) {
            TARV_LOG(LOG_ERR, "Failed to search partition number in space RAID: part number = %d ", node->partNo);
            TARVSpaceRaidActionListFree(a);
            return -1;
        }
    }
    TLIBCSzListReset(node->pDisks);
    SpaceRaidActionListInsert(ppActions, a);
    return 0;
}

// Plans the step that takes a RAID 1 of one or two disks further, either to a mirror or to RAID 5.
// The action names exactly one device: a new disk from the node, or a present member that will be
// re-created. Other disks of the node are left for the add step.
int SpaceRaidActionRaid1Plan(const RAID_INFO *raid, SPACE_PARTITION_LIST *node, SPACE_RAID_ACTION **ppActions)
{
    if (raid == nullptr || node == nullptr || ppActions == nullptr || raid->level != RAID_LEVEL_RAID1 ||
        DiskCount(node) == 0) {
        TARV_LOG(LOG_ERR, "Bad parameters: level:%d, number of disk: %d", raid != nullptr ? raid->level : 0,
                 node != nullptr ? DiskCount(node) : 0);
        return -1;
    }
    std::string disk;
    bool fromNode = false;
    int action = SPACE_RAID_ACTION_RAID1_RAID5;
    // One new disk turns the single-disk array into a mirror. With two or more it goes on to RAID
    // 5: the first new disk is named here and the others stay in the node.
    if (raid->raidDisks == 1) {
        action = DiskCount(node) == 1 ? SPACE_RAID_ACTION_MIRROR : SPACE_RAID_ACTION_RAID1_RAID5;
        fromNode = true;
    } else if (raid->raidDisks == 2) {
        const RAID_DISK_LIST *first = raid->pMembers;
        const RAID_DISK_LIST *second = first != nullptr ? first->next : nullptr;
        if (second != nullptr) {
            // The member kept in the migration is the first in-sync one; the other is
            // re-created, so it must never be the only good copy.
            const RAID_DISK_LIST *other = second;
            // If the first member is out of sync and the second is normal, the first is given up;
            // with both normal it is the second.
            if (first->status != RAID_DISK_NORMAL && second->status == RAID_DISK_NORMAL)
                other = first;
            // The partition number is stripped here and AddDevice puts the node's number back on,
            // so both sources of a disk end in the same form.
            disk = DiskOf(other->szPath);
        } else if (raid->status == RAID_STATUS_DEGRADED) {
            // The second member is gone, so a new disk takes its place and the only remaining copy
            // is not touched.
            fromNode = true;
        } else {
            TARV_LOG(LOG_ERR, "illegal designed disk count: %d , only 1 disk has been seen", 2);
            return -1;
        }
    } else {
        TARV_LOG(LOG_ERR, "illegal designed disk count: %d ", raid->raidDisks);
        return -1;
    }
    if (fromNode)
        disk = TLIBCSzListGet(node->pDisks, 0);
    SPACE_RAID_ACTION *a = NewAction(raid->szPath, raid->level, action, node);
    if (a == nullptr)
        return -1;
    if (disk.empty() || !AddDevice(a, disk.c_str(), node->partNo)) {
        TARV_LOG(LOG_ERR, "Failed to search partition number in space RAID: part number = %d ", node->partNo);
        TARVSpaceRaidActionListFree(a);
        return -1;
    }
    // A member's disk was never in the node, so only a disk taken from there is removed.
    if (fromNode)
        TLIBCSzListShift(node->pDisks);
    SpaceRaidActionListInsert(ppActions, a);
    return 0;
}

// On failure ppActions is not written, though disk lists in the plan may already be used up.
// Success can also give an empty list, when no node had anything to do.
int TARVSpaceRaidActionDecide(int task, const SPACE_INFO *space, SPACE_PARTITION_LIST *plan,
                              SPACE_RAID_ACTION **ppActions)
{
    if (space == nullptr || plan == nullptr || ppActions == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Only the hybrid type goes on to planning. A type not named here gives 0 without writing
    // ppActions, so the caller should set it beforehand.
    switch (space->deviceType) {
    case SPACE_DEVICE_PLAIN:
    case SPACE_DEVICE_MULTI_MD:
        TARV_LOG(LOG_ERR, "Not support customize and Multiple RAID yet");
        return -1;
    case SPACE_DEVICE_DISK:
        TARV_LOG(LOG_ERR, "Single Disk Space can not decide RAID action");
        return -1;
    case SPACE_DEVICE_OLD_EUNIT:
    case SPACE_DEVICE_MIXED:
        TARV_LOG(LOG_ERR, "Not support old EBox RAID yet");
        return -1;
    case SPACE_DEVICE_HYBRID:
        break;
    default:
        return 0;
    }
    if (task != SPACE_TASK_REPAIR && task != SPACE_TASK_EXPAND) {
        TARV_LOG(LOG_ERR, "Not support task for sysdef RAID: %d", task);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        SPACE_RAID_ACTION *raw = nullptr;
        int created = 0;
        int rc = 0;
        for (SPACE_PARTITION_LIST *node = plan; node != nullptr && rc == 0; node = node->next) {
            RAID_INFO *raid = nullptr;
            const int found = FindByPartNo(space->pRaidList, node->partNo, &raid);
            if (found < 0) {
                TARV_LOG(LOG_ERR, "Failed to search partition number in space RAID: part number = %d ", node->partNo);
                rc = -1;
            } else if (found == 1) {
                // An array that gets no new disks from the plan needs no action, whatever its
                // status.
                rc = DiskCount(node) > 0 ? Existing(raid, node, &raw) : 0;
            } else {
                rc = NewArray(space, node, &created, &raw);
            }
        }
        // The owner takes the list before the result is checked, so the actions of earlier nodes
        // are not lost when a later node fails. release() passes them on to the caller.
        tarv::SpaceRaidActionListOwner actions(raw);
        if (rc != 0)
            return -1;
        *ppActions = actions.release();
        return 0;
    });
}
