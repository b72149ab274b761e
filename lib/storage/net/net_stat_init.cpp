/*
 * Allocates an array of nItem zeroed records and marks each one valid. Zero, a negative count or a
 * failed allocation gives null; the caller releases the array with TLIBNetStatFree.
 */
#include <cstdlib>

#include "tarv/error.h"
#include "tarv/net.h"

TARV_NET_STAT *TLIBNetStatInit(int nItem)
{
    if (!TLIBC_CHECK_ARG(0 != nItem))
        return nullptr;
    if (nItem < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    auto *stats = static_cast<TARV_NET_STAT *>(calloc(static_cast<size_t>(nItem), sizeof(TARV_NET_STAT)));
    if (stats == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    for (int i = 0; i < nItem; ++i)
        stats[i].valid = 1;
    return stats;
}
