/*
 * Resizes the block to a multiple of 8 above need and records the new size; the caller must
 * continue with the returned pointer.
 */
#include <climits>

#include "mresult/mresult_internal.h"
#include "tarv/error.h"
#include "tarv/str.h"

TLIBMRESULT *TLIBCMResultExpand(TLIBMRESULT *pMResult, int need)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pMResult))
        return nullptr;
    // The block never shrinks below its header and the items it holds.
    if (need < 0 || need > INT_MAX - 8 ||
        static_cast<size_t>((need & ~7) + 8) < tarv::kMResultHeader + 4 * size_t{pMResult->nItems}) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    // The result is strictly larger than need: 84 gives 80 + 8 = 88, and 80 also gives 88.
    const size_t size = static_cast<size_t>((need & ~7) + 8);
    auto *m = static_cast<TLIBMRESULT *>(TLIBCReallocf(pMResult, size));
    if (m == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    m->cbAlloc = static_cast<uint32_t>(size);
    return m;
}
