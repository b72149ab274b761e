#include <syslog.h>

#include <cstdio>
#include <memory>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/lvm.h"
#include "tarv/raid.h"
#include "tarv/space.h"
#include "tarv/list.h"

namespace {

// Stops an array that did not come up and clears its members' superblocks, so that it
// cannot assemble again.
void RemoveFailedRaid(const char *mdPath)
{
    RAID_INFO *raw = nullptr;
    const int got = TARVRaidInfoGet(mdPath, &raw);
    tarv::RaidInfoOwner raid(raw);
    if (got != 1 || raid == nullptr) {
        TARV_LOG(LOG_ERR, "Get RAID [%s] info result is [%d], fail to get RAID info. (0x%X)", mdPath, got,
                 TLIBCErrGet());
        // The array is stopped all the same: the removal needs no more than its path.
        raid.reset(TARVRaidInfoAlloc());
        if (raid == nullptr)
            return;
        snprintf(raid->szPath, sizeof(raid->szPath), "%s", mdPath);
    }
    if (TARVRaidRemove(raid.get()) != 0)
        TARV_LOG(LOG_ERR, "Fail to remove RAID [%s]. (0x%X)", mdPath, TLIBCErrGet());
}

// The block of the space with the new array, on the space's disks and on the disks of the
// new members. Failures are logged: the array already serves the space.
void WriteBlocks(SPACE_INFO *space, const char *mdPath, TLIBSZLIST *pDevices)
{
    std::unique_ptr<TARV_BLOCK, void (*)(TARV_BLOCK *)> block(TARVSpaceBlockAlloc(), TARVSpaceBlockFree);
    if (block == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc space block");
        return;
    }
    TARV_BLOCK_INIT init{};
    init.kind = TARV_BLOCK_INIT_SPACE;
    init.pSpace = space;
    init.szNewRaidPath = mdPath;
    if (TARVSpaceBlockInit(&init, block.get()) != 0) {
        // An unbuilt block written over the good ones would drop the space from the map.
        TARV_LOG(LOG_ERR, "Failed to alloc space block");
        return;
    }
    if (TARVSpaceBlockSet(space, block.get()) != 0)
        TARV_LOG(LOG_ERR, "Failed to set tarv block on space [%s]", space->szRefPath);
    tarv::ListOwner disks(TLIBCSzListAlloc(64));
    if (disks.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc list for RAID migrate");
        return;
    }
    for (int i = 0; i < pDevices->nItem; ++i) {
        char disk[128];
        if (TARVDiskPartitionNumRemove(TLIBCSzListGet(pDevices, i), disk, sizeof(disk)) != 0 ||
            TLIBCSzListPush(disks.addr(), disk) < 0) {
            TARV_LOG(LOG_ERR, "Failed to alloc list for RAID migrate");
            return;
        }
    }
    if (TARVSpaceDiskBlockSet(disks.p, block.get()) != 0)
        TARV_LOG(LOG_ERR, "Failed to set tarv block");
}

}  // namespace

int TARVSpaceExpandByCreateRaid(SPACE_INFO *space, const char *mdPath, RAID_LEVEL level, TLIBSZLIST *pDevices)
{
    // Without a volume group the new array could join nothing.
    if (space == nullptr || mdPath == nullptr || pDevices == nullptr || pDevices->nItem == 0 ||
        space->pRaidList == nullptr || space->pRaidList->pInfo == nullptr || space->pVG == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters type");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        const RAID_INFO *first = space->pRaidList->pInfo;
        int32_t meta[2] = {first->metaMajor, first->metaMinor};
        std::string device(mdPath);
        RAID_CREATE_REQ req{};
        req.szDevice = device.data();
        req.pMetaVersion = meta;
        req.level = level;
        req.spares = 0;
        req.raidDevices = pDevices->nItem;
        req.size = 0;
        req.pMembers = pDevices;
        req.needsResync = 1;
        if (TARVRaidCreate(&req) != 0) {
            TARV_LOG(LOG_ERR, "Failed to create RAID on '%s'. Device count=%d", mdPath, pDevices->nItem);
            return -1;
        }
        const int active = TARVRaidCheckActive(mdPath);
        if (active != 1) {
            TARV_LOG(LOG_ERR, "Chech RAID [%s] state result is [%d], not active right after creation, stop it. (0x%X)",
                     mdPath, active, TLIBCErrGet());
            RemoveFailedRaid(mdPath);
            return -1;
        }
        if (TARVLVMPVCreate(mdPath) != 0) {
            TARV_LOG(LOG_ERR, "Failed to create pv on %s ", mdPath);
            return -1;
        }
        if (TARVLVMVGExpand(space->pVG->szPath, mdPath) != 0) {
            TARV_LOG(LOG_ERR, "Failed to add %s into %s ", mdPath, space->pVG->szPath);
            return -1;
        }
        WriteBlocks(space, mdPath, pDevices);
        if (space->spaceType != SPACE_TYPE_STORAGE_POOL && TARVLVMLVExpand(space->pVG->szPath, "lv", 0) != 0) {
            TARV_LOG(LOG_ERR, "Failed to expand %s", space->pVG->szPath);
            return -1;
        }
        return 0;
    });
}
