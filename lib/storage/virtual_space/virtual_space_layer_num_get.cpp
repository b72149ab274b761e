/*
 * Builds a mask of the layers of a space that have a device, by loading the space's entry into a
 * hash and walking the layer table over it. The mask is written only on success.
 */
#include "common/log.h"
#include "tarv/virtual_space.h"

int TARVVirtualSpaceLayerNumGet(SPACE_INFO *space, int *mask)
{
    if (space == nullptr || mask == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBSZHASH *hash = nullptr;
    if (TARVVirtualSpaceCommonInputGet(space, nullptr, &hash) != 0) {
        TARV_LOG(LOG_ERR, "Failed to get space info " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    // A layer recorded without a device is not up, so it is not counted.
    int found = 0;
    // The types are joined with OR, so two layers stay distinguishable only if each row's type has
    // a bit of its own.
    for (const VIRTUAL_SPACE_IMPLEMENT *row = TARVVirtualSpaceImplementTable(); row->type != 0; ++row) {
        const char *dev = TLIBCSzHashGetValue(hash, row->szName);
        if (dev != nullptr && dev[0] != '\0')
            found |= row->type;
    }
    TARVVirtualSpaceCommonInputFree(nullptr, hash);
    *mask = found;
    return 0;
}
