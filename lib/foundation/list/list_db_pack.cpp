#include <cstdlib>
#include <cstring>

#include "tarv/error.h"
#include "tarv/list.h"

TLIBSZLISTDB *TLIBCListDBPack(TLIBSZLIST *list, int cbTotal)
{
    if (list == nullptr || cbTotal == 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    // The block is its own packed form. Its own size is used: a smaller size from the
    // caller would cut strings off the end, and a larger one would read past the block.
    const size_t size = static_cast<size_t>(list->cbTotal);
    auto *packed = static_cast<TLIBSZLISTDB *>(malloc(size));
    if (packed == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    memcpy(packed, list, size);
    return packed;
}
