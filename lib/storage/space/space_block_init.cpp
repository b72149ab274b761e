/*
 * Fills a TARV_BLOCK according to the kind of request: from an existing space, from the values of
 * a space being created, from a RAID list, from a device path, or with defaults.
 * TARVSpaceBlockInit checks the arguments, writes the magic and hands over to the helper for the
 * kind. The block must already own its RAID-UUID list. The helpers write into it as they go, so
 * after a failure it may be half filled and must not be stored.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/raid.h"
#include "tarv/space.h"
#include "tarv/list.h"

namespace {

// A text of the caller's into a field of the block; one that does not fit is an error.
template <size_t N>
bool Copy(char (&field)[N], const char *text)
{
    // strnlen stops at N, so a text of N or more characters gives len == N and is refused; the
    // longest accepted one has N - 1, which leaves room for the terminator.
    const size_t len = strnlen(text, N);
    if (len >= N) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
        return false;
    }
    memcpy(field, text, len + 1);
    return true;
}

bool AppendRaidUUID(TARV_BLOCK *block, const char *raidPath)
{
    char uuid[64] = {};
    const int rc = TARVRaidUUIDGet(raidPath, uuid, sizeof(uuid));
    if (rc != 1) {
        TARV_LOG(LOG_ERR, "Failed to get RAID UUID: ret = %d", rc);
        return false;
    }
    return TLIBCSzListPush(&block->pRaidUUIDs, uuid) >= 0;
}

// The block of a space whose disks carry none, from what the space record knows.
int FillFromSpace(const SPACE_INFO *space, TLIBSZLIST *disks, TARV_BLOCK *block)
{
    // The reset wipes whatever an unsuccessful read left behind, and the magic with it, so the
    // magic is written again.
    TARVSpaceBlockReset(block);
    Copy(block->szMagic, TARV_BLOCK_MAGIC);
    block->spaceType = static_cast<uint32_t>(space->spaceType);
    if (space->pVG != nullptr) {
        block->hasLVM = 1;
        if (!Copy(block->szVGPath, space->pVG->szPath) || !Copy(block->szVGUUID, space->pVG->szUUID))
            return -1;
        block->designedPVCount = static_cast<uint32_t>(space->pVG->designedPVs);
    }
    if (!Copy(block->szSpacePath, space->szRefPath))
        return -1;
    block->isCrossEBox = static_cast<uint32_t>(TARVSpaceIsCrossEBox(disks));
    for (const RAID_LIST *r = space->pRaidList; r != nullptr; r = r->next)
        if (r->pInfo != nullptr)
            AppendRaidUUID(block, r->pInfo->szPath);  // one that cannot be read is left out
    // A device path that differs from the pool path means the space lies inside a pool. A volume
    // with equal paths gives inPool 0, SpaceBlockHasLVMGet then returns 1 and a reuse id is
    // fetched; a volume in a pool gets none.
    const int inPool = strcmp(space->szDevPath, space->szPoolPath) != 0 ? 1 : 0;
    if (SpaceBlockHasLVMGet(space->spaceType, inPool) == 1 &&
        TARVSpaceReuseIdUnusedGet(block->szReuseSpaceId, sizeof(block->szReuseSpaceId)) != 0)
        return -1;
    return 0;
}

// Prefers the block stored on the disks and builds one from the space record when none can be
// read. A new RAID path then extends the result by that RAID's disks and UUID.
int InitFromSpace(const TARV_BLOCK_INIT *req, TARV_BLOCK *block)
{
    const SPACE_INFO *space = req->pSpace;
    if (space == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::ListOwner disks(TLIBCSzListAlloc(128));
    if (disks.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc space disks, errno=0x%X", TLIBCErrGet());
        return -1;
    }
    const int count = TARVSpaceDiskEnum(space, disks.addr());
    if (count <= 0) {
        TARV_LOG(LOG_ERR, "Failed to enum space disks, ret=%d", count);
        return -1;
    }
    if (TARVSpaceBlockGet(space, block) != 1 && FillFromSpace(space, disks.p, block) != 0)
        return -1;
    if (req->szNewRaidPath == nullptr)
        return 0;
    RAID_INFO *raw = nullptr;
    if (TARVRaidInfoGet(req->szNewRaidPath, &raw) != 1 || raw == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to get RAID [%s] info", req->szNewRaidPath);
        // raw is freed by hand because the owning pointer below does not exist yet.
        TARVRaidInfoFree(raw);
        return -1;
    }
    std::unique_ptr<RAID_INFO, void (*)(RAID_INFO *)> raid(raw, TARVRaidInfoFree);
    for (const RAID_DISK_LIST *m = raid->pMembers; m != nullptr; m = m->next) {
        char disk[32];
        if (TARVDiskPartitionNumRemove(m->szPath, disk, sizeof(disk)) != 0)
            return -1;
        // A disk already listed is not added again.
        if (TLIBCSzListFind(disks.p, disk) < 0 && TLIBCSzListPush(disks.addr(), disk) < 0)
            return -1;
    }
    block->isCrossEBox = static_cast<uint32_t>(TARVSpaceIsCrossEBox(disks.p));
    // The new RAID adds one physical volume: a group designed for 2 becomes 3.
    ++block->designedPVCount;
    return AppendRaidUUID(block, req->szNewRaidPath) ? 0 : -1;
}

// Takes the values from the request; the RAID UUIDs are looked up by path and appended, without
// emptying the block's list first. Unlike in FillFromSpace, one UUID that cannot be read fails the
// call.
int InitCreate(const TARV_BLOCK_INIT *req, TARV_BLOCK *block)
{
    if (req->pDisks == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    block->spaceType = req->spaceType;
    block->cacheMode = req->cacheMode;
    if (!Copy(block->szCacheUUID, req->szCacheUUID) || !Copy(block->szSpacePath, req->szSpacePath) ||
        !Copy(block->szDesc, req->szDesc) || !Copy(block->szReuseSpaceId, req->szReuseSpaceId))
        return -1;
    block->isCrossEBox = static_cast<uint32_t>(TARVSpaceIsCrossEBox(req->pDisks));
    if (req->hasLVM != 0) {
        block->hasLVM = req->hasLVM;
        block->designedPVCount = req->designedPVCount;
        if (!Copy(block->szVGPath, req->szVGPath) || !Copy(block->szVGUUID, req->szVGUUID))
            return -1;
    }
    if (req->pRaidPaths != nullptr) {
        for (int i = 0; i < req->pRaidPaths->nItem; ++i) {
            const char *path = TLIBCSzListGet(req->pRaidPaths, i);
            if (path == nullptr || !AppendRaidUUID(block, path))
                return -1;
        }
    }
    return 0;
}

// Replaces the block's RAID-UUID list by a copy of the request's.
bool ReplaceRaidUUIDs(TARV_BLOCK *block, TLIBSZLIST *uuids)
{
    // The reset comes before the copy, so uuids must not be the block's own list.
    TLIBCSzListReset(block->pRaidUUIDs);
    for (int i = 0; i < uuids->nItem; ++i) {
        const char *uuid = TLIBCSzListGet(uuids, i);
        if (uuid == nullptr || TLIBCSzListPush(&block->pRaidUUIDs, uuid) < 0)
            return false;
    }
    return true;
}

// Changes the RAID UUIDs, the cross-EBox flag and the version, and leaves the other fields of the
// block alone. The version is set last, so a failed replacement leaves the old one.
int InitRaids(const TARV_BLOCK_INIT *req, TARV_BLOCK *block)
{
    if (req->pRaidUUIDs == nullptr || req->pDisks == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!ReplaceRaidUUIDs(block, req->pRaidUUIDs))
        return -1;
    block->isCrossEBox = static_cast<uint32_t>(TARVSpaceIsCrossEBox(req->pDisks));
    block->version = TARV_BLOCK_VERSION;
    return 0;
}

// "/dev/vg<N>" is "/volume<N>" (N - 999 from 1000 on); "/dev/md<N>" is "/volume<N-1>",
// or "/volumeX<N-100>" above 100; any other device leaves the path as it is.
int SpacePathOfDevice(const char *device, TARV_BLOCK *block)
{
    int n = 0;
    char path[sizeof(block->szSpacePath)];
    int len = 0;
    if (strncmp(device, "/dev/vg", 7) == 0) {
        // sscanf stops after the digits, so "/dev/vg1/volume_1" also yields 1.
        if (sscanf(device, "/dev/vg%d", &n) != 1) {
            TARV_LOG(LOG_ERR, "Bad VG path: [%s]", device);
            TLIBC_ERR_SET(TLIB_ERR_BAD_PATH_FORM);
            return -1;
        }
        // For example vg1 and vg1000 both give /volume1, and vg1001 gives /volume2.
        len = snprintf(path, sizeof(path), "/volume%d", n >= 1000 ? n - 999 : n);
    } else if (strncmp(device, "/dev/md", 7) == 0) {
        if (sscanf(device, "/dev/md%d", &n) != 1) {
            TARV_LOG(LOG_ERR, "Bad RAID path: [%s]", device);
            TLIBC_ERR_SET(TLIB_ERR_BAD_PATH_FORM);
            return -1;
        }
        // For example md2 gives /volume1, md100 gives /volume99 and md101 gives /volumeX1.
        len = n > 100 ? snprintf(path, sizeof(path), "/volumeX%d", n - 100)
                      : snprintf(path, sizeof(path), "/volume%d", n - 1);
    } else {
        return 0;
    }
    // The path is built aside and copied after this check, so a cut one does not reach the block.
    if (len < 0 || static_cast<size_t>(len) >= sizeof(path))
        return -1;
    memcpy(block->szSpacePath, path, static_cast<size_t>(len) + 1);
    return 0;
}

// Describes a volume by its device path. Without LVM the flag is cleared, while the PV count and
// the VG texts keep their earlier values; the RAID UUIDs are replaced last.
int InitDevice(const TARV_BLOCK_INIT *req, TARV_BLOCK *block)
{
    if (req->pRaidUUIDs == nullptr || req->szDevPath == nullptr || req->pDisks == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (req->hasLVM != 0) {
        block->hasLVM = req->hasLVM;
        block->designedPVCount = req->designedPVCount;
        if (!Copy(block->szVGUUID, req->szVGUUID) || !Copy(block->szVGPath, req->szVGPath))
            return -1;
    } else {
        block->hasLVM = 0;
    }
    block->spaceType = SPACE_TYPE_VOLUME;
    block->isCrossEBox = static_cast<uint32_t>(TARVSpaceIsCrossEBox(req->pDisks));
    if (SpacePathOfDevice(req->szDevPath, block) != 0)
        return -1;
    return ReplaceRaidUUIDs(block, req->pRaidUUIDs) ? 0 : -1;
}

}  // namespace

// Tells whether a space type goes with LVM in its own block: a volume or LUN does unless it lies
// in a pool, storage pools and unused spaces do in either case, and other types do not.
int SpaceBlockHasLVMGet(int spaceType, int isInPool)
{
    switch (spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI_LUN:
        return isInPool == 0 ? 1 : 0;
    case SPACE_TYPE_STORAGE_POOL:
    case SPACE_TYPE_UNUSED:
        return 1;
    default:
        return 0;
    }
}

int TARVSpaceBlockInit(TARV_BLOCK_INIT *request, TARV_BLOCK *block)
{
    if (request == nullptr || block == nullptr || block->pRaidUUIDs == nullptr ||
        request->kind > TARV_BLOCK_INIT_DEFAULT) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        Copy(block->szMagic, TARV_BLOCK_MAGIC);
        // For the RAIDS kind the version waits until InitRaids has replaced the list.
        if (request->kind != TARV_BLOCK_INIT_RAIDS)
            block->version = TARV_BLOCK_VERSION;
        switch (request->kind) {
        case TARV_BLOCK_INIT_SPACE:
            return InitFromSpace(request, block);
        case TARV_BLOCK_INIT_CREATE:
            return InitCreate(request, block);
        case TARV_BLOCK_INIT_RAIDS:
            return InitRaids(request, block);
        case TARV_BLOCK_INIT_DEVICE:
            return InitDevice(request, block);
        default:
            // The RAID-UUID list and the LVM fields stay as the caller passed them.
            block->spaceType = SPACE_TYPE_VOLUME;
            block->isCrossEBox = 0;
            return Copy(block->szSpacePath, "/volume1") ? 0 : -1;
        }
    });
}
