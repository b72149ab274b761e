/*
 * Zeroed memory means no items and no plugin error; cbAlloc records the capacity that Init checks.
 */
#include <cstdlib>

#include "mresult/mresult_internal.h"
#include "tarv/error.h"

TLIBMRESULT *TLIBCMResultAlloc(void)
{
    auto *m = static_cast<TLIBMRESULT *>(calloc(1, tarv::kMResultInitialSize));
    if (m == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    m->cbAlloc = tarv::kMResultInitialSize;
    return m;
}
