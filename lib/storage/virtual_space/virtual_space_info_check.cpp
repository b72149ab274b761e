/*
 * Looks up a space's map line by its device path and passes the pairs found to
 * VirtualSpaceInfoFill, treating a space without a line as a success.
 */
#include "common/log.h"
#include "tarv/virtual_space.h"

int TARVVirtualSpaceInfoCheck(SPACE_INFO *space)
{
    if (space == nullptr)
        return 0;
    // Cleared before the lookup, so a space without layers does not keep device names from an
    // earlier call.
    space->szTopDev[0] = '\0';
    space->szSnapOrgDev[0] = '\0';
    TLIBSZHASH *hash = TLIBCSzHashAlloc(1024);
    if (hash == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc list, " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    const VSPACE_LAYER_KEY key{nullptr, space->szDevPath};
    int rc = 0;
    if (TARVVirtualSpaceLayerGet(VSPACE_LAYER_FILE, &key, &hash, nullptr) != 0) {
        // A space without layers has no line.
        rc = TLIBCErrGet() == TLIB_ERR_NOT_FOUND ? 0 : -1;
    } else if (VirtualSpaceInfoFill(hash, space) != 0) {
        TARV_LOG(LOG_ERR, "Failed to fill virtual space [%s]", space->szDevPath);
        rc = -1;
    }
    TLIBCSzHashFree(hash);
    return rc;
}
