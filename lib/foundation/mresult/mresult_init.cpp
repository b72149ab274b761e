/*
 * Prepares a block for count codes, all set to value, and clears the plugin error, growing the
 * block if needed.
 */
#include <climits>
#include <cstdlib>

#include "mresult/mresult_internal.h"
#include "tarv/error.h"

TLIBMRESULT *TLIBCMResultInit(TLIBMRESULT *pMResult, unsigned int count, int value)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pMResult))
        return nullptr;
    // Sized in 64 bits: a count near 2^30 must not wrap into a small block.
    const uint64_t need = uint64_t{count} * 4 + tarv::kMResultHeader;
    // The initial 80 bytes hold (80 - 16) / 4 = 16 codes; a count of 17 needs 84 and grows the
    // block.
    if (pMResult->cbAlloc < need) {
        if (need > INT_MAX - 8) {
            free(pMResult);
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return nullptr;
        }
        pMResult = TLIBCMResultExpand(pMResult, static_cast<int>(need));
        if (pMResult == nullptr)
            return nullptr;
    }
    // Set after growth, because Expand checks its size against the old nItems.
    pMResult->nItems = count;
    pMResult->blPluginError = 0;
    for (unsigned int i = 0; i < count; ++i)
        pMResult->coreError[i] = value;
    return pMResult;
}
