/*
 * Removes the layers of a space and then its stored entry. Unlike the delete of a single layer it
 * unloads and reloads nothing: it calls the Delete callback of each layer present, and the first
 * failure ends the walk with the stored entry still in place.
 */
#include "common/log.h"
#include "tarv/virtual_space.h"
#include "virtual_space/virtual_space_internal.h"

int TARVVirtualSpaceDeleteAll(SPACE_INFO *space, char *outDev, int outLen)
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
    const VIRTUAL_SPACE_IMPLEMENT *rows = TARVVirtualSpaceImplementTable();
    int n = 0;
    while (rows[n].type != 0)
        ++n;
    // Each layer is removed where it stands, from the top down; the keys stay, so the
    // device under each is still found from the entry.
    for (int i = n - 1; i >= 0; --i) {
        const VIRTUAL_SPACE_IMPLEMENT &row = rows[i];
        // A row without a device in the entry is not on this space. With rows 1, 2 and 3 and
        // devices for 1 and 3, row 3 is deleted, 2 skipped, then 1 deleted.
        const char *dev = TLIBCSzHashGetValue(hash, row.szName);
        if (dev == nullptr || dev[0] == '\0')
            continue;
        char under[256] = "";
        if (VirtualSpaceLayerUnderGet(row.type, hash, under, sizeof(under)) != 0)
            TARV_LOG(LOG_ERR, "Fail to get under dev path");
        VSPACE_DELETE_INPUT in{dev, space, under};
        if (row.Delete == nullptr || row.Delete(&in) < 0) {
            TARV_LOG(LOG_ERR, "Failed to delete [%s]", row.szName);
            TARVVirtualSpaceCommonInputFree(uuid, hash);
            return -1;
        }
    }
    const char *key = uuid[0] == '\0' ? TLIBCSzHashGetValue(hash, VSPACE_KEY_UUID) : uuid;
    if (key != nullptr && TARVVirtualSpaceLayerDelete(key, 1) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        TARVVirtualSpaceCommonInputFree(uuid, hash);
        return -1;
    }
    // The value is read from hash, so this comes before the free. A null outDev or a length of 0
    // means the caller does not want it.
    if (outDev != nullptr && outLen > 0)
        tarv::vspace::CopyOut(TLIBCSzHashGetValue(hash, VSPACE_KEY_SPACE), outDev, outLen);
    TARVVirtualSpaceCommonInputFree(uuid, hash);
    return 0;
}
