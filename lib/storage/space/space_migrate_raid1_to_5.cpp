#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "proc/run.h"
#include "space/space_internal.h"
#include "tarv/lvm.h"
#include "tarv/raid.h"
#include "tarv/space.h"
#include "space/layer_hooks.h"
#include "tarv/list.h"

namespace {

constexpr int kLockSeconds = 10;
// The kernel switches the level at once; the bound only keeps a hung shell from holding
// the storage lock for ever.
constexpr int kLevelSwitchTimeoutMs = 60 * 1000;

// N of "/dev/mdN", digits only: the number goes into a shell command line.
bool MdNumber(const char *path, int *number)
{
    static constexpr char kPrefix[] = "/dev/md";
    if (strncmp(path, kPrefix, sizeof(kPrefix) - 1) != 0)
        return false;
    const char *digits = path + sizeof(kPrefix) - 1;
    if (*digits < '0' || *digits > '9')
        return false;
    char *end = nullptr;
    const long n = strtol(digits, &end, 10);
    if (*end != '\0' || n > 100000)
        return false;
    *number = static_cast<int>(n);
    return true;
}

// The re-created mirror syncs from its first member, which is the kept disk: anything
// but an in-sync member of the array there would overwrite the good copy.
bool IsInSyncMember(const RAID_INFO *raid, const char *disk)
{
    for (const RAID_DISK_LIST *m = raid->pMembers; m != nullptr; m = m->next)
        if (strcmp(m->szPath, disk) == 0)
            return m->status == RAID_DISK_NORMAL;
    return false;
}

bool IsValid(const RAID1_TO_5_REQ *req, int *mdNo)
{
    if (req == nullptr || req->pSpace == nullptr || req->pRaid == nullptr || req->szDisk == nullptr ||
        req->szNewDisk == nullptr || req->szDisk[0] == '\0' || req->szNewDisk[0] == '\0')
        return false;
    // Re-created as a mirror of two, any other layout would lose its data.
    return req->pRaid->level == RAID_LEVEL_RAID1 && MdNumber(req->pRaid->szPath, mdNo) &&
           strcmp(req->szDisk, req->szNewDisk) != 0 && IsInSyncMember(req->pRaid, req->szDisk);
}

// A volume goes offline while its group is down: a volume space, or a pool holding one.
bool CarriesVolume(const SPACE_INFO *space)
{
    if (space->spaceType == SPACE_TYPE_VOLUME)
        return true;
    if (space->spaceType != SPACE_TYPE_STORAGE_POOL || space->pVG == nullptr)
        return false;
    for (const LVM_LV_INFO *lv = space->pVG->lvList; lv != nullptr; lv = lv->next)
        if (lv->type == SPACE_TYPE_VOLUME)
            return true;
    return false;
}

void AssembleOld(const RAID_INFO *raid)
{
    if (TARVRaidAssembleByInfo(raid) != 0)
        TARV_LOG(LOG_ERR, "Failed to assemble %s", raid->szPath);
}

bool SwitchToRaid5(int mdNo, const char *path)
{
    char command[128];
    const int n = snprintf(command, sizeof(command), "/bin/echo raid5 > /sys/block/md%d/md/level", mdNo);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(command))
        return false;
    const int status = tarv::OrOutOfMemory(-1, [&] {
        tarv::proc::RunSpec spec;
        spec.argv = {"/bin/sh", "-c", command};
        spec.timeoutMs = kLevelSwitchTimeoutMs;
        return tarv::proc::Run(spec).StatusOrFail();
    });
    if (status != 0) {
        TARV_LOG(LOG_ERR, "Failed to change '%s' (RAID-1) to (RAID-5), errno=%d", path, status);
        return false;
    }
    return true;
}

// Stop, re-create as a mirror of [disk, new disk], wait for its sync and switch its level.
bool Recreate(const RAID1_TO_5_REQ *req, int mdNo)
{
    const RAID_INFO *raid = req->pRaid;
    if (TARVRaidStop(raid->szPath) != 0) {
        TARV_LOG(LOG_ERR, "Failed to stop '%s'", raid->szPath);
        return false;
    }
    tarv::ListOwner members(TLIBCSzListAlloc(64));
    if (members.p == nullptr || TLIBCSzListPush(members.addr(), req->szDisk) < 0 ||
        TLIBCSzListPush(members.addr(), req->szNewDisk) < 0) {
        TARV_LOG(LOG_ERR, "Failed to alloc list for RAID create");
        AssembleOld(raid);
        return false;
    }
    char device[sizeof(raid->szPath)];
    memcpy(device, raid->szPath, sizeof(device));
    int32_t meta[2] = {raid->metaMajor, raid->metaMinor};
    RAID_CREATE_REQ create{};
    create.szDevice = device;
    create.pMetaVersion = meta;
    create.level = RAID_LEVEL_RAID1;
    create.spares = 0;
    create.raidDevices = 2;
    create.size = raid->ullMemberSize;
    create.pMembers = members.p;
    // With a single good copy the second member has nothing valid on it yet.
    create.needsResync = TARVRaidDiskCount(raid->pMembers, RAID_DISK_NORMAL) <= 1 ? 1 : 0;
    if (TARVRaidCreate(&create) != 0) {
        TARV_LOG(LOG_ERR, "Failed to create %s (RAID-1): designed: 2, spare: 0", raid->szPath);
        AssembleOld(raid);
        return false;
    }
    if (TARVRaidRebuildWait(raid->szPath, RAID_STATUS_NORMAL) != 0) {
        TARV_LOG(LOG_ERR, "RAID '%s' rebuilding err. Stop waiting", raid->szPath);
        return false;
    }
    return SwitchToRaid5(mdNo, raid->szPath);
}

// A block that cannot be rewritten is only logged: the array itself has changed already.
void UpdateBlocks(const RAID1_TO_5_REQ *req, const char *oldUUID, const char *newUUID)
{
    tarv::ListOwner joined(TLIBCSzListAlloc(256));
    if (joined.p == nullptr || TLIBCSzListPush(joined.addr(), req->szNewDisk) < 0) {
        TARV_LOG(LOG_ERR, "Fail to allocate list");
        return;
    }
    TARV_BLOCK_UPDATE update{};
    update.pSpace = req->pSpace;
    update.szNewRaidPath = nullptr;
    update.szOldRaidUUID = oldUUID;
    update.szNewRaidUUID = newUUID;
    update.pJoinedDisks = joined.p;
    if (TARVSpaceBlockUpdate(&update) != 0)
        TARV_LOG(LOG_ERR, "Failed to update tarv-block of %s and %s", req->pSpace->szRefPath, req->szNewDisk);
}

// Steps on the array between the group's deactivation and its reactivation. *switched
// tells whether the array became a RAID 5.
int ChangeArray(const RAID1_TO_5_REQ *req, int mdNo, bool *switched)
{
    const RAID_INFO *raid = req->pRaid;
    SpaceMigrateRaid1To5DiskNotify(req, RAID1_TO_5_EVENT_VG_DOWN, raid->szPath);
    char oldUUID[64] = "";
    if (TARVRaidUUIDGet(raid->szPath, oldUUID, sizeof(oldUUID)) != 1) {
        TARV_LOG(LOG_ERR, "Failed to get original UUID of RAID: %s", raid->szPath);
        return -1;
    }
    if (!Recreate(req, mdNo)) {
        TARV_LOG(LOG_ERR, "failed to migrate RAID %s", raid->szPath);
        return -1;
    }
    *switched = true;
    char newUUID[64] = "";
    if (TARVRaidUUIDGet(raid->szPath, newUUID, sizeof(newUUID)) != 1) {
        TARV_LOG(LOG_ERR, "Failed to get new UUID of RAID: %s", raid->szPath);
        return -1;
    }
    UpdateBlocks(req, oldUUID, newUUID);
    return 0;
}

// A second try after a failed one; false when both failed.
bool Activate(const char *vgPath)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (TARVLVMVGActivate(vgPath) == 0)
            return true;
        TARV_LOG(LOG_ERR, "Failed to activate %s", vgPath);
    }
    return false;
}

// Everything done under the storage-manager lock.
int MigrateLocked(const RAID1_TO_5_REQ *req, int mdNo, bool *switched)
{
    const int semId = TARVSpaceLock(SPACE_LOCK_LVM_VG, tarv::space::SpaceVgLockSeconds(kLockSeconds));
    if (semId < 0) {
        TARV_LOG(LOG_ERR, "lock 'storage manager failed, tarverr=" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    const char *vg = req->pSpace->pVG != nullptr ? req->pSpace->pVG->szPath : nullptr;
    int rc = 0;
    if (vg != nullptr && TARVLVMVGDeactivate(vg) != 0) {
        TARV_LOG(LOG_ERR, "Failed to deactivate %s", vg);
        // The tool may have taken down some of the group's volumes before it failed.
        Activate(vg);
        rc = -1;
    } else {
        rc = ChangeArray(req, mdNo, switched);
        if (vg != nullptr && !Activate(vg))
            rc = -1;
    }
    TARVSpaceUnlock(semId);
    return rc;
}

// The layers of a plain space are keyed by its array's UUID, which has just changed.
void TellLayers(const RAID1_TO_5_REQ *req)
{
    char uuid[64] = "";
    if (TARVRaidUUIDGet(req->pRaid->szPath, uuid, sizeof(uuid)) != 1) {
        TARV_LOG(LOG_ERR, "Failed to get New RAID UUID [%s]", req->pRaid->szPath);
        return;
    }
    if (tarv::space::LayersRaidUuidChange(req->pSpace, uuid) != 0)
        TARV_LOG(LOG_ERR, "failed to change UUID of all virtual spaces on %s", req->pSpace->szRefPath);
}

}  // namespace

void SpaceMigrateRaid1To5DiskNotify(const RAID1_TO_5_REQ *req, int code, const char *path)
{
    if (req == nullptr)
        return;
    TLIBSZLIST *list = TLIBCSzListAlloc(64);
    if (list == nullptr || (path != nullptr && TLIBCSzListPush(&list, path) < 0)) {
        TARV_LOG(LOG_ERR, "failed to alloc disks");
        TLIBCSzListFree(list);
        return;
    }
    if (req->pfnCallback != nullptr) {
        SPACE_TASK_EVENT event{};
        event.code = code;
        event.data.pList = list;
        event.pSpace = req->pSpace;
        req->pfnCallback(&event);
        // A callback that added to the list may have moved it.
        list = event.data.pList;
    }
    TLIBCSzListFree(list);
}

int TARVSpaceMigrateRaid1To5(const RAID1_TO_5_REQ *req)
{
    int mdNo = 0;
    if (!IsValid(req, &mdNo)) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SPACE_INFO *space = req->pSpace;
    const bool volume = CarriesVolume(space);
    if (volume)
        SpaceMigrateRaid1To5DiskNotify(req, RAID1_TO_5_EVENT_VOLUME_BUSY, nullptr);
    SpaceMigrateRaid1To5DiskNotify(req, RAID1_TO_5_EVENT_START, space->szRefPath);
    bool switched = false;
    const int rc = MigrateLocked(req, mdNo, &switched);
    if (switched && space->deviceType == SPACE_DEVICE_PLAIN && space->pVG == nullptr)
        TellLayers(req);
    SpaceMigrateRaid1To5DiskNotify(req, RAID1_TO_5_EVENT_END, space->szRefPath);
    if (volume)
        SpaceMigrateRaid1To5DiskNotify(req, RAID1_TO_5_EVENT_VOLUME_FREE, nullptr);
    return rc;
}
