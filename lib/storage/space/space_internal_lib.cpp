/*
 * Carries out the expansion of a storage space, answers whether a repair or expansion may run, and
 * reports progress to a task's callback. An expansion obtains a list of array actions, mirrors,
 * migrates or repairs existing arrays, waits for them, and only then adds members and creates
 * arrays. That action list is the shared state: its array paths drive the waits and fill the
 * notices. The checks are separate entry points that the expansion does not call itself. Library
 * symbol lookup and disk preparation by space type stand apart from this path.
 */
#include <dlfcn.h>
#include <syslog.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "space/space_internal.h"
#include "tarv/error.h"
#include "tarv/raid.h"
#include "tarv/space.h"
#include "tarv/list.h"

// Looks up a symbol in a library, opening the library when the caller has no handle yet. The
// handle is passed back only on success, so after a failure the caller's variable is unchanged.
// Later lookups can pass the same handle, and the path may then be null.
void *SpaceLibSymbolGet(void **phLib, const char *szLibPath, const char *szSymbol)
{
    if (phLib == nullptr || szSymbol == nullptr || (*phLib == nullptr && szLibPath == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    void *hLib = *phLib;
    // Remembered because only a library opened by this call may be closed on failure; a handle the
    // caller brought stays the caller's.
    const bool opened = hLib == nullptr;
    if (opened) {
        // RTLD_NODELETE keeps the library mapped after dlclose, so function pointers obtained from
        // it do not end up pointing at unmapped code. RTLD_LAZY leaves functions to be resolved
        // when they are first called.
        hLib = dlopen(szLibPath, RTLD_LAZY | RTLD_NODELETE);
        if (hLib == nullptr) {
            TARV_LOG(LOG_ERR, "Failed to dlopen [%s], errno=%m.", szLibPath);
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return nullptr;
        }
    }
    // Clears an error left by an earlier call, which would otherwise be taken for a failure of the
    // lookup below.
    dlerror();
    void *sym = dlsym(hLib, szSymbol);
    // A symbol may exist with a null address and no error. That is refused too, so a non-null
    // result is the one sign of success.
    if (const char *err = dlerror(); err != nullptr || sym == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to dlsym, errno=%s.", err != nullptr ? err : "NULL symbol");
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        // A library opened here and not handed over would stay open with no one to close it.
        if (opened)
            dlclose(hLib);
        return nullptr;
    }
    *phLib = hLib;
    return sym;
}

void SpaceLibClose(void *hLib)
{
    if (hLib != nullptr)
        dlclose(hLib);
}

namespace {

// A missing list counts as 0 devices, so callers can test the count without a null check.
int DeviceCount(const SPACE_RAID_ACTION *a) { return a->pDevices != nullptr ? a->pDevices->nItem : 0; }

// The array as it runs now; nullptr (logged) when it cannot be read.
tarv::RaidInfoOwner ReadRaid(const char *path)
{
    RAID_INFO *raw = nullptr;
    if (TARVRaidInfoGet(path, &raw) != 1 || raw == nullptr) {
        TARVRaidInfoFree(raw);
        TARV_LOG(LOG_ERR, "Failed to get RAID info of '%s'", path);
        return nullptr;
    }
    return tarv::RaidInfoOwner(raw);
}

// Members added, then the member slots raised by as many: actions 5 and 7.
bool AddAndGrow(const SPACE_TASK *task, SPACE_RAID_ACTION *a)
{
    if (DeviceCount(a) == 0) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return false;
    }
    // The record is wanted only as proof that the array can be read before disks are added to it;
    // it is released at once.
    if (ReadRaid(a->szRaidPath) == nullptr)
        return false;
    if (TARVSpaceRaidAddDisk(task, a, a->pDevices) != 0) {
        TARV_LOG(LOG_ERR, "Failed to add disk into RAID: %s", a->szRaidPath);
        return false;
    }
    // The second argument is the number of slots to add, not the new total: with two devices in
    // the action, 2 is passed.
    if (TARVRaidDevCountChange(a->szRaidPath, DeviceCount(a)) != 0) {
        TARV_LOG(LOG_ERR, "Failed to change disk count (%d) of RAID [%s]", DeviceCount(a), a->szRaidPath);
        return false;
    }
    return true;
}

// Action 8. The member that stays must hold good data: the migration re-creates the
// mirror from it, so a failed member kept here would lose the only good copy.
bool MigrateToRaid5(const SPACE_TASK *task, SPACE_RAID_ACTION *a)
{
    // Only the first device of the action takes part in the migration.
    const char *newDisk = DeviceCount(a) > 0 ? TLIBCSzListGet(a->pDevices, 0) : nullptr;
    if (newDisk == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return false;
    }
    tarv::RaidInfoOwner raid = ReadRaid(a->szRaidPath);
    if (raid == nullptr)
        return false;
    const char *kept = nullptr;
    // Stops at the first normal member that is not the new disk. The path found points into the
    // array record, so that record must stay alive until the migration returns.
    for (const RAID_DISK_LIST *m = raid->pMembers; m != nullptr && kept == nullptr; m = m->next)
        if (m->status == RAID_DISK_NORMAL && strcmp(m->szPath, newDisk) != 0)
            kept = m->szPath;
    // The request only borrows its pointers, and the null test for the kept member comes before
    // the call that would use it.
    const RAID1_TO_5_REQ req{task->pSpace, raid.get(), kept, newDisk, task->pfnCallback};
    if (kept == nullptr || TARVSpaceMigrateRaid1To5(&req) != 0) {
        TARV_LOG(LOG_ERR, "Failed to migrate '%s' from RAID 1 to RAID 5", a->szRaidPath);
        return false;
    }
    return true;
}

// Action 1: a new array at the first free md path, whose path the action then carries.
bool CreateRaid(const SPACE_TASK *task, SPACE_RAID_ACTION *a)
{
    SPACE_INFO *space = task->pSpace;
    if (space == nullptr || DeviceCount(a) == 0) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return false;
    }
    // The redundancy sets the smallest array allowed: 1 needs 2 devices and 2 needs 4, so three
    // devices are refused for redundancy 2. Any other value ends here.
    const int need = tarv::space::SpaceIntRedundantDiskCountGet(space->redundancy);
    if (need < 0) {
        TARV_LOG(LOG_ERR, "Get no minimal disk for QVA");
        return false;
    }
    if (DeviceCount(a) < need) {
        TARV_LOG(LOG_ERR, "Partition counts should >= %d", need);
        return false;
    }
    tarv::ListOwner paths(TLIBCSzListAlloc(64));
    if (paths.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to allocate list, errno=%X", TLIBCErrGet());
        return false;
    }
    const char *path = nullptr;
    // The path must fit the action's field with its NUL. Testing this before the array is created
    // means the copy afterwards cannot overflow, and no array is made whose path could not be
    // recorded. The pointer belongs to the list, which lives to the end of the function.
    if (TARVSpacePathUnusedGet(SPACE_PATH_UNUSED_MD, 1, paths.addr()) != 0 ||
        (path = TLIBCSzListGet(paths.p, 0)) == nullptr || strlen(path) >= sizeof(a->szRaidPath)) {
        TARV_LOG(LOG_ERR, "Failed to get unused RAID path for creating RAID-0");
        return false;
    }
    if (TARVSpaceExpandByCreateRaid(space, path, a->level, a->pDevices) != 0)
        return false;
    // The decision recorded the path that was free then; the array is where it was made.
    memcpy(a->szRaidPath, path, strlen(path) + 1);
    return true;
}

// Waits for each array of the actions of the kinds; the first that fails is named.
const SPACE_RAID_ACTION *WaitRebuilds(const SPACE_RAID_ACTION *actions, std::initializer_list<int> kinds, int mask)
{
    // Arrays are waited for one after another in list order. The first failure ends the waiting,
    // so arrays behind it may still be rebuilding when this returns.
    for (const SPACE_RAID_ACTION *a = actions; a != nullptr; a = a->next) {
        if (std::find(kinds.begin(), kinds.end(), a->action) == kinds.end())
            continue;
        if (TARVRaidRebuildWait(a->szRaidPath, mask) != 0) {
            TARV_LOG(LOG_ERR, "RAID '%s' rebuilding err. Stop waiting", a->szRaidPath);
            return a;
        }
    }
    return nullptr;
}

// Remapping switched on by this run, switched off again however the run ends.
class RemapGuard {
public:
    RemapGuard() = default;
    // A copy would switch the same arrays off a second time when it is destroyed, possibly while
    // the first guard still needs them on.
    RemapGuard(const RemapGuard &) = delete;
    RemapGuard &operator=(const RemapGuard &) = delete;
    ~RemapGuard()
    {
        for (const std::string &path : on_) {
            TARV_LOG(LOG_ERR, "close bad sector of RAID: %s", path.c_str());
            TARVRaidBadSectorRemap(path.c_str(), 0);
        }
    }
    void On(const char *path)
    {
        TARV_LOG(LOG_ERR, "open bad sector of RAID: %s", path);
        // Only arrays where the switch succeeded are remembered, so the destructor leaves the
        // others alone.
        if (TARVRaidBadSectorRemap(path, 1) == 0)
            on_.emplace_back(path);
    }

private:
    std::vector<std::string> on_;
};

// Runs the plan in two passes over one action list. Existing arrays are mirrored, migrated or
// repaired first and must finish rebuilding before any array is grown or created. A failed step
// returns -1 at once; the steps already carried out are not undone, while the action list, the
// path list and the remap switches are cleaned up by their owners.
int Expand(const SPACE_TASK *task, SPACE_PARTITION_LIST *plan)
{
    SPACE_INFO *space = task->pSpace;
    // This value is handed to both waits. For an unsupported redundancy it is -1, which as a mask
    // has every bit set.
    const int mask = tarv::space::SpaceIntRaidWaitMaskGet(space->redundancy);
    SPACE_RAID_ACTION *raw = nullptr;
    if (TARVSpaceRaidActionDecide(SPACE_TASK_EXPAND, space, plan, &raw) != 0) {
        TARV_LOG(LOG_ERR, "Failed to decide partition");
        return -1;
    }
    // The owner takes the list before the next early return, so the returns below need no freeing
    // of their own.
    tarv::SpaceRaidActionListOwner actions(raw);
    tarv::ListOwner paths(TLIBCSzListAlloc(64));
    if (paths.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc RAID path list");
        return -1;
    }
    // Declared after the actions: the switch-off runs before they are freed.
    RemapGuard remap;

    // First pass: changes to arrays that already exist. Add and create actions fall to the default
    // case and are left for the second pass.
    for (SPACE_RAID_ACTION *a = actions.get(); a != nullptr; a = a->next) {
        switch (a->action) {
        case SPACE_RAID_ACTION_MIRROR:
            if (!AddAndGrow(task, a)) {
                TARV_LOG(LOG_ERR, "Failed to migrate Basic to RAID 1: [%s]", a->szRaidPath);
                return -1;
            }
            break;
        case SPACE_RAID_ACTION_RAID1_RAID5:
            if (!MigrateToRaid5(task, a)) {
                TARV_LOG(LOG_ERR, "Failed to migrate RAID 1 to RAID 5: [%s] with disk [%s]", a->szRaidPath,
                         DeviceCount(a) > 0 ? TLIBCSzListGet(a->pDevices, 0) : "");
                return -1;
            }
            // Restarts the list, so the first notice names the last migrated array and those
            // handled after it: mirror A, migrate B, repair C reports B and C.
            TLIBCSzListReset(paths.p);
            break;
        case SPACE_RAID_ACTION_REPAIR:
            if (TARVSpaceRaidAddDisk(task, a, a->pDevices) != 0) {
                TARV_LOG(LOG_ERR, "Failed to add disk into RAID: %s", a->szRaidPath);
                return -1;
            }
            break;
        // This continues the outer loop, so the path of an action not handled in this pass is not
        // added to the list.
        default:
            continue;
        }
        // The list is passed by address because a push may move it when it grows.
        if (TLIBCSzListPush(paths.addr(), a->szRaidPath) < 0) {
            TARV_LOG(LOG_ERR, "Failed to alloc RAID path list");
            return -1;
        }
    }
    // Sent before the wait, so the callback hears of the arrays while they may still be
    // rebuilding.
    SpaceTaskSpaceNotify(task, SPACE_TASK_EVENT_FIRST_PASS, paths.p);
    // A failed rebuild here does end the expansion: the second pass must not build on an array
    // that did not reach an accepted state.
    if (WaitRebuilds(actions.get(),
                     {SPACE_RAID_ACTION_REPAIR, SPACE_RAID_ACTION_MIRROR, SPACE_RAID_ACTION_RAID1_RAID5},
                     mask) != nullptr)
        return -1;

    // Emptied so that the second notice names only arrays of the second pass.
    TLIBCSzListReset(paths.p);
    for (SPACE_RAID_ACTION *a = actions.get(); a != nullptr; a = a->next) {
        switch (a->action) {
        case SPACE_RAID_ACTION_ADD:
            if (!AddAndGrow(task, a)) {
                TARV_LOG(LOG_ERR, "Failed to expand RAID [%s] by add disks", a->szRaidPath);
                return -1;
            }
            break;
        case SPACE_RAID_ACTION_CREATE:
            if (!CreateRaid(task, a)) {
                TARV_LOG(LOG_ERR, "Failed to create RAID 5 to expand");
                return -1;
            }
            // Must follow the creation, which puts the real path into the action; before it the
            // field may name a different array. Remapping then stays on through the final wait.
            remap.On(a->szRaidPath);
            break;
        default:
            continue;
        }
        if (TLIBCSzListPush(paths.addr(), a->szRaidPath) < 0) {
            TARV_LOG(LOG_ERR, "Failed to alloc RAID path list");
            return -1;
        }
    }
    SpaceTaskSpaceNotify(task, SPACE_TASK_EVENT_SECOND_PASS, paths.p);

    // The map is written after both passes so that it can show the new members and arrays, and
    // before the last wait, which may take long.
    if (TARVSpaceMapFileDump() < 0) {
        TARV_LOG(LOG_ERR, "Failed to dump map file for space: '%s' ", space->szRefPath);
        return -1;
    }
    TARV_LOG(LOG_ERR, "[Info] Success Dump map file");
    // The space has its new room once the map says so; a rebuild that ends badly from
    // here on is the arrays' state to report, not a failed expansion.
    WaitRebuilds(actions.get(), {SPACE_RAID_ACTION_CREATE, SPACE_RAID_ACTION_ADD}, mask);
    return 0;
}

bool HasDisks(const TLIBSZLIST *disks) { return disks != nullptr && disks->nItem > 0; }

}  // namespace

// Calls the callback directly, so the task waits until it returns. The list is lent for that time
// and still belongs to the caller. A task without a callback is a quiet no-op.
void SpaceTaskSpaceNotify(const SPACE_TASK *task, int code, TLIBSZLIST *pList)
{
    if (task == nullptr || task->pfnCallback == nullptr)
        return;
    SPACE_TASK_EVENT event{};
    event.code = code;
    event.data.pList = pList;
    event.pSpace = task->pSpace;
    task->pfnCallback(&event);
}

void TARVSpaceTaskDiskNotify(const SPACE_TASK *task, int code, const char *diskPath)
{
    if (task == nullptr || task->pfnCallback == nullptr)
        return;
    // The callback expects a list, so the one path is wrapped in a temporary one that is freed on
    // return; a callback must copy what it wants to keep. A null path becomes an empty entry, so
    // the list still has one item.
    tarv::ListOwner disks(TLIBCSzListAlloc(64));
    if (disks.p == nullptr || TLIBCSzListPush(disks.addr(), diskPath != nullptr ? diskPath : "") < 0) {
        TARV_LOG(LOG_ERR, "failed to alloc disks");
        return;
    }
    SPACE_TASK_EVENT event{};
    event.code = code;
    event.data.pList = disks.p;
    task->pfnCallback(&event);
    // A callback that added to the list may have moved it.
    disks.p = event.data.pList;
}

void TARVSpaceTaskNotify(const SPACE_TASK *task, int code, int value)
{
    if (task == nullptr || task->pfnCallback == nullptr)
        return;
    SPACE_TASK_EVENT event{};
    event.code = code;
    event.data.value = value;
    task->pfnCallback(&event);
}

// Answers 1 when no repair item is refused and 0 at the first that is; errors also give 0, never a
// negative value. A task without repair items passes.
int SpaceRepairCanDo(int taskCode, const SPACE_TASK *task)
{
    if (task == nullptr || task->pSpace == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    const SPACE_INFO *space = task->pSpace;
    for (const SPACE_REPAIR_ITEM *item = task->pRepairItems; item != nullptr; item = item->next) {
        // A disk that cannot be told free is not taken from whatever may own it.
        if (TARVSpaceDiskIsInUse(item->pDisks) != 0) {
            TARV_LOG(LOG_ERR, "stop repairing space, because 1 of disk is in used.");
            TLIBC_ERR_SET(TLIB_ERR_DISK_IN_USE);
            return 0;
        }
        if (item->pTarget == nullptr) {
            TARV_LOG(LOG_ERR, "bad parameters");
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return 0;
        }
        // Cleared for each item, so limits of one array cannot carry over to the next.
        SPACE_DISK_LIMIT limits{};
        if (item->pTarget->isNewRaid != 0) {
            const RAID_INFO *first = space->pRaidList != nullptr ? space->pRaidList->pInfo : nullptr;
            if (first == nullptr) {
                TARV_LOG(LOG_ERR, "bad parameters");
                TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
                return 0;
            }
            // A new array has no record to ask, so it takes the level of the space's first array,
            // and its disks are checked against that level's limits.
            tarv::space::SpaceRaidLevelDiskLimitGet(first->level, &limits);
            if (TARVSpaceDiskCheckLimit(item->pDisks, &limits) != 0) {
                TARV_LOG(LOG_ERR, "disk count does not meet specification.");
                return 0;
            }
            continue;
        }
        RAID_LIST_FILTER filter{};
        filter.szKey = item->pTarget->szRaidPath;
        filter.keyKind = RAID_FILTER_KEY_PATH;
        RAID_INFO *raid = nullptr;
        if (TARVRaidListSearch(space->pRaidList, &filter, &raid) != 1 || raid == nullptr)
            continue;
        // For an existing array this one call both tests whether the task is possible and receives
        // the limits for the disk check below, so it has to come first.
        if (TARVSpaceIsRaidCanDo(taskCode, raid, &limits) != 1) {
            TARV_LOG(LOG_ERR, "RAID [%s] can NOT be [%d]", raid->szPath, taskCode);
            return 0;
        }
        if (TARVSpaceDiskCheckLimit(item->pDisks, &limits) != 0) {
            TARV_LOG(LOG_ERR, "disk size or count is not enough.");
            return 0;
        }
    }
    return 1;
}

int SpaceExpandCanDo(int taskCode, const SPACE_TASK *task)
{
    if (task == nullptr || task->pSpace == nullptr || !HasDisks(task->pNewDisks)) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // Any answer but 0 refuses, so a failed query counts the same as a disk in use.
    if (TARVSpaceDiskIsInUse(task->pNewDisks) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_DISK_IN_USE);
        TARV_LOG(LOG_ERR, "stop expanding space, because 1 of disk is in used.");
        return 0;
    }
    if (TARVSpaceDiskIsSizeEnoughForAction(taskCode, task->pSpace, task->pNewDisks) != 0) {
        TARV_LOG(LOG_ERR, "disk size is not enough.");
        return 0;
    }
    SPACE_DISK_LIMIT limits{};
    // Also receives the limits, so the count check below must not be moved before it.
    if (TARVSpaceCanDo(taskCode, task->pSpace, &limits) != 1) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
        return 0;
    }
    if (TARVSpaceDiskCheckLimit(task->pNewDisks, &limits) != 0) {
        TARV_LOG(LOG_ERR, "disk count is not enough.");
        return 0;
    }
    return 1;
}

int TARVSpaceTaskCanDo(int taskCode, const SPACE_TASK *task)
{
    if (task == nullptr || task->pSpace == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    const int deviceType = task->pSpace->deviceType;
    // A multi-array space always takes the repair check, and a plain one only when it has repair
    // items. A plain space without them, or any other device type, is checked as an expansion and
    // so must bring new disks.
    if ((deviceType == SPACE_DEVICE_PLAIN && task->pRepairItems != nullptr) || deviceType == SPACE_DEVICE_MULTI_MD)
        return SpaceRepairCanDo(taskCode, task);
    return SpaceExpandCanDo(taskCode, task);
}

int TARVSpaceQVAExpand(const SPACE_TASK *task, SPACE_PARTITION_LIST *plan)
{
    if (task == nullptr || task->pSpace == nullptr || plan == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The expansion uses standard strings and a vector, which report a failed allocation by
    // throwing; the wrapper is given -1 as the result for that case.
    return tarv::OrOutOfMemory(-1, [&] { return Expand(task, plan); });
}

// Prepares disks in the way the space type calls for and hands the resulting list to the caller,
// who then owns it. The output is written only on success, so after -1 it holds what it held
// before.
int TARVSpaceDiskInitByType(const SPACE_INFO *space, TLIBSZLIST *pDisks, const RAID_INFO *raid, TLIBSZLIST **ppList)
{
    if (space == nullptr || pDisks == nullptr || ppList == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBSZLIST *list = nullptr;
    int ret = 0;
    switch (space->spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI_LUN:
    case SPACE_TYPE_STORAGE_POOL:
    case SPACE_TYPE_UNUSED: {
        // Local copies, because the request takes pointers to them; they must stay in scope until
        // the call below returns.
        int32_t mdNo = raid != nullptr ? raid->mdNo : 0;
        RAID_LEVEL level = raid != nullptr ? raid->level : 0;
        SPACE_DISK_INIT request{};
        request.redundantDiskCount = 0;
        request.deviceType = space->deviceType;
        request.pDisks = pDisks;
        request.isLayoutFromDisks = 0;
        request.pSpace = nullptr;
        // Without an array record the planner refuses what needs its number or level.
        request.pMdNo = raid != nullptr ? &mdNo : nullptr;
        request.pRaidLevel = raid != nullptr ? &level : nullptr;
        ret = TARVSpaceDiskInit(&request, &list, nullptr);
        break;
    }
    case SPACE_TYPE_SSD_CACHE:
        ret = TARVSpaceSSDCacheDiskInit(pDisks, &list);
        break;
    // Any other space type prepares nothing and ends as a success with a null list.
    default:
        break;
    }
    if (ret != 0) {
        TARV_LOG(LOG_ERR, "failed to init disks");
        // A failed call may already have produced a list; it is freed here because the caller does
        // not receive it.
        TLIBCSzListFree(list);
        return -1;
    }
    *ppList = list;
    return 0;
}
