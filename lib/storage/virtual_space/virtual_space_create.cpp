/*
 * Inserts a layer into the device stack of a space. The layers above its place are unloaded, the
 * new layer is created on the device this leaves, the stored entry is saved, and the upper layers
 * are loaded again on the new device. Once the unload has succeeded the code runs through to the
 * reload whatever happens, so a failed create still brings the old stack back up.
 */
#include <cstring>

#include "common/error_keep.h"
#include "common/log.h"
#include "tarv/virtual_space.h"

int TARVVirtualSpaceCreate(SPACE_INFO *space, int layerType, void *conf, char *outDev, int outLen)
{
    if (space == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char *uuid = nullptr;
    TLIBSZHASH *hash = nullptr;
    if (TARVVirtualSpaceCommonInputGet(space, &uuid, &hash) != 0) {
        TARV_LOG(LOG_ERR, "Failed to get space info " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    // Asked before the unload, so a refusal leaves the running stack alone.
    if (TARVVirtualSpaceCanDo(space, VSPACE_ACTION_CREATE, layerType, nullptr) != 1) {
        TARVVirtualSpaceCommonInputFree(uuid, hash);
        return -1;
    }
    char under[VSPACE_DEV_LEN] = "";
    if (TARVVirtualSpaceImplementUnload(uuid, space, layerType, hash, 1, under, sizeof(under)) != 0) {
        TARV_LOG(LOG_ERR, "Failed to unload top layer of space type [%X] of space [%s]", layerType,
                 space->szDevPath);
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        TARVVirtualSpaceCommonInputFree(uuid, hash);
        return -1;
    }
    void *list = nullptr;
    // A configuration from the caller is used as it is and list stays null. One looked up here may
    // belong to list, which is therefore freed only after the create.
    if (conf == nullptr) {
        list = TARVVirtualSpaceImplementConfGet(layerType);
        VSPACE_CONF_SEARCH_INPUT search{space, list};
        conf = TARVVirtualSpaceImplementConfSearch(layerType, &search);
    }
    int rc = 0;
    char newDev[VSPACE_DEV_LEN] = "";
    if (TARVVirtualSpaceImplementCreate(layerType, under, space, conf, &hash, newDev, sizeof(newDev)) != 0) {
        // The layers above go back onto the device they stood on.
        memcpy(newDev, under, sizeof(newDev));
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        rc = -1;
    } else if (TARVVirtualSpaceLayerSet(uuid, hash) != 0) {
        // The layer exists although its entry was not saved, so newDev is kept and the reload goes
        // onto the new device.
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        rc = -1;
    }
    {
        // The caller learns why the create failed, not how the reload went.
        tarv::ErrorKeep keep;
        if (rc == 0)
            keep.Dismiss();
        if (TARVVirtualSpaceImplementLoad(layerType, newDev, uuid, space, hash, outDev, outLen) != 0)
            TARV_LOG(LOG_ERR, "failed to reload layer for [%X] on device [%s] of space [%s]", layerType, newDev,
                     space->szDevPath);
    }
    if (rc == 0 && VirtualSpaceInfoFill(hash, space) != 0)
        TARV_LOG(LOG_ERR, "Failed to check space info of [%s]", space->szRefPath);
    TARVVirtualSpaceImplementConfFree(layerType, list);
    TARVVirtualSpaceCommonInputFree(uuid, hash);
    return rc;
}
