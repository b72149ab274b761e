/*
 * Takes one layer out of the device stack of a space. The layers above it are unloaded, the layer
 * is deleted, the stored entry is saved or removed, and the upper layers are loaded again on the
 * device that was beneath. As in the create, a failure after the unload does not skip the reload.
 */
#include <cstring>

#include "common/error_keep.h"
#include "common/log.h"
#include "tarv/virtual_space.h"

int TARVVirtualSpaceDelete(SPACE_INFO *space, int layerType, char *outDev, int outLen)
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
    if (TARVVirtualSpaceCanDo(space, VSPACE_ACTION_DELETE, layerType, nullptr) != 1) {
        TARVVirtualSpaceCommonInputFree(uuid, hash);
        return -1;
    }
    char layerDev[VSPACE_DEV_LEN] = "";
    // The device returned here is the layer to delete itself, not the one beneath it; that one
    // comes from the delete below.
    if (TARVVirtualSpaceImplementUnload(uuid, space, layerType, hash, 2, layerDev, sizeof(layerDev)) != 0) {
        TARV_LOG(LOG_ERR, "Failed to unload top layer of space type [%X] of space [%s]", layerType,
                 space->szDevPath);
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        TARVVirtualSpaceCommonInputFree(uuid, hash);
        return -1;
    }
    int rc = 0;
    char under[VSPACE_DEV_LEN] = "";
    if (TARVVirtualSpaceImplementDelete(layerType, layerDev, space, &hash, under, sizeof(under)) != 0) {
        // The layer is still there: the ones above go back onto it.
        memcpy(under, layerDev, sizeof(under));
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        rc = -1;
    } else if (uuid[0] == '\0') {
        // Without a UUID of its own the space's entry is known only by the key it was
        // read under, and goes whole.
        const char *key = TLIBCSzHashGetValue(hash, VSPACE_KEY_UUID);
        // key points into hash, which must not be freed before this call. Without a key there is
        // no entry to remove, and rc stays 0.
        if (key != nullptr && TARVVirtualSpaceLayerDelete(key, 1) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_FAIL);
            rc = -1;
        }
    } else if (TARVVirtualSpaceLayerSet(uuid, hash) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        rc = -1;
    }
    {
        // A failing reload could put its own error over the one that explains rc. With rc 0 there
        // is none to protect.
        tarv::ErrorKeep keep;
        if (rc == 0)
            keep.Dismiss();
        if (TARVVirtualSpaceImplementLoad(layerType, under, uuid, space, hash, outDev, outLen) != 0)
            TARV_LOG(LOG_ERR, "failed to reload layer for [%X] on device [%s] of space [%s]", layerType, under,
                     space->szDevPath);
    }
    TARVVirtualSpaceCommonInputFree(uuid, hash);
    return rc;
}
