/*
 * Deletes a storage space from the top down. TARVSpaceDelete looks the path up and passes the
 * record to SpaceDeleteByInfo, which removes the virtual layers first, then forwards the deletion
 * to the HA side if that runs, and last removes the storage underneath. That storage is either one
 * LV inside a pool or the VG, arrays and disk blocks that the space owns itself. A failure in the
 * layers, LV, cache record, VG or arrays ends the work with -1 and leaves the earlier steps done,
 * while other failures are only logged.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/ha.h"
#include "tarv/lvm.h"
#include "tarv/raid.h"
#include "tarv/space.h"
#include "space/layer_hooks.h"

namespace {

int LayersDelete(SPACE_INFO *space, const char *path)
{
    if (tarv::space::LayersDeleteAll(space) != 0) {
        TARV_LOG(LOG_ERR, "failed to delete virtual space on %s. " TLIBC_ERR_FMT, path, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

// The layers of the spaces of every LV of a pool.
int PoolLayersDelete(const SPACE_INFO *pool)
{
    // Without the VG the LVs cannot be listed, so the layers on them could not be found; the
    // delete stops before it touches the devices.
    if (pool->pVG == nullptr) {
        TARV_LOG(LOG_ERR, "space %s has no VG", pool->szDevPath);
        return -1;
    }
    for (const LVM_LV_INFO *lv = pool->pVG->lvList; lv != nullptr; lv = lv->next) {
        // An empty reference names no space and could match a record it does not belong to.
        if (lv->szRefPath[0] == '\0')
            continue;
        // The owner is declared inside the loop, so the list of one LV is released before the next
        // LV is looked up, also on an early return.
        tarv::SpaceListOwner spaces;
        if (TARVSpaceInfoGet(lv->szRefPath, tarv::Addr(spaces)) < 0) {
            TARV_LOG(LOG_ERR, "failed to delete virtual space on %s. " TLIBC_ERR_FMT, lv->szRefPath, TLIBC_ERR_ARGS);
            return -1;
        }
        for (SPACE_INFO *s = spaces.get(); s != nullptr; s = s->next)
            if (LayersDelete(s, lv->szRefPath) != 0)
                return -1;
    }
    return 0;
}

// The VG, the arrays and the per-disk blocks of a space that owns its devices.
int OwnDevicesDelete(const SPACE_INFO *space)
{
    // The VG lies on top of the arrays, so it has to go before them; a failure here leaves the
    // arrays untouched.
    if (space->pVG != nullptr && TARVLVMRemove(space->pVG->szPath, space->pVG->pvList) != 0) {
        TARV_LOG(LOG_ERR, "failed to remove lvm on %s (0x%X)", space->pVG->szPath, TLIBCErrGet());
        return -1;
    }
    for (const RAID_LIST *node = space->pRaidList; node != nullptr; node = node->next) {
        const RAID_INFO *raid = node->pInfo;
        if (raid == nullptr)
            continue;
        TARVLVMRmLvpath(raid->szPath);
        TARVDiskDDStatusGet(raid->szPath);
        if (TARVRaidRemove(raid) != 0) {
            TARV_LOG(LOG_ERR, "failed to remove %s (0x%X)", raid->szPath, TLIBCErrGet());
            return -1;
        }
        // From here on the array is already gone, so a leftover scrubbing file is logged and does
        // not fail the delete.
        if (TARVRaidRemoveDataScrubbing(raid->szPath) != 0)
            TARV_LOG(LOG_ERR, "failed to remove data scrubbing tmp file %s", raid->szPath);
        TARVLVMPVRemoveAll();
    }
    if (TARVSpaceBlockRemove(space) != 0)
        TARV_LOG(LOG_ERR, "failed to remove tarv block on space '%s'", space->szDevPath);
    return 0;
}

int SpaceDeleteByInfo(SPACE_INFO *space)
{
    if (space == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The type is checked before anything is removed, so an unknown one returns with the space
    // intact.
    switch (space->spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI_LUN:
    case SPACE_TYPE_UNUSED:
        if (LayersDelete(space, space->szDevPath) != 0)
            return -1;
        break;
    case SPACE_TYPE_STORAGE_POOL:
        if (PoolLayersDelete(space) != 0)
            return -1;
        break;
    case SPACE_TYPE_SSD_CACHE: break;
    default:
        TARV_LOG(LOG_ERR, "unknown space type : %d of space %s", space->spaceType, space->szDevPath);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }

    // Forwarding is tried only for pools and unused spaces, and its failure does not stop the
    // local delete.
    if ((space->spaceType == SPACE_TYPE_STORAGE_POOL || space->spaceType == SPACE_TYPE_UNUSED) &&
        TARVHAIsRunning() == 1 && TARVHASpaceDeleteForward(space) != 0)
        TARV_LOG(LOG_ERR, "failed to delete drbd %s", space->szDevPath);

    // A device path that differs from the pool path marks a space living on an LV of a pool: only
    // that LV and its cache record go, and the pool's arrays stay. With equal paths the space owns
    // its devices.
    if (strcmp(space->szDevPath, space->szPoolPath) != 0) {
        if (TARVSpacePoolLVDelete(space->szPoolPath, space->szDevPath) != 0)
            return -1;
        if (TARVSpaceCacheInfoDelete(space) != 0) {
            TARV_LOG(LOG_ERR, "Fail to delete cache info of space [%s]", space->szDevPath);
            return -1;
        }
    } else if (OwnDevicesDelete(space) != 0) {
        return -1;
    }

    // The map files are written again after the devices are gone, so that they reflect the new
    // state; the space is already deleted, so a failure is only logged.
    if (TARVSpaceMapFileDump() < 0)
        TARV_LOG(LOG_ERR, "failed to re-dump files of space");
    return 0;
}

// A pool is named by its VG path, which is no reference path.
bool IsVGPath(const char *path)
{
    // The path must parse, have no LV part and equal the parsed VG path character for character,
    // so /dev/vg1 can pass while a path that names an LV in it cannot.
    LVM_VG_PATH parsed{};
    return strncmp(path, "/dev/vg", 7) == 0 && TARVLVMPathParse(path, &parsed) == 0 &&
           parsed.szLVName[0] == '\0' && strcmp(parsed.szVGPath, path) == 0;
}

}  // namespace

int TARVSpaceDelete(const char *spacePath)
{
    if (spacePath == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::SpaceListOwner spaces;
    int rc = TARVSpaceInfoGet(spacePath, tarv::Addr(spaces));
    // The pool lookup runs only when the first lookup found nothing and raised no error.
    if (rc == 0 && IsVGPath(spacePath))
        rc = SpacePoolInfoGet(spacePath, tarv::Addr(spaces));
    if (rc < 0) {
        TARV_LOG(LOG_ERR, "Failed to get space info: space path='%s'", spacePath);
        return -1;
    }
    // A path that matches no space counts as already deleted, so a repeated call returns 0.
    if (rc == 0 || spaces == nullptr)
        return 0;
    return SpaceDeleteByInfo(spaces.get());
}
