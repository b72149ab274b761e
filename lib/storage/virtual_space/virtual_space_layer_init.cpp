/*
 * Resets an already allocated hash to a bare entry, holding only the reference and device paths of
 * the space, with no layers.
 */
#include "tarv/error.h"
#include "tarv/virtual_space.h"

int TARVVirtualSpaceLayerInit(const SPACE_INFO *space, TLIBSZHASH **hash)
{
    if (space == nullptr || hash == nullptr || *hash == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBCSzHashClear(*hash);
    if (TLIBCSzHashSetValue(hash, VSPACE_KEY_REFERENCE, space->szRefPath) < 0 ||
        TLIBCSzHashSetValue(hash, VSPACE_KEY_SPACE, space->szDevPath) < 0)
        return -1;
    return 0;
}
