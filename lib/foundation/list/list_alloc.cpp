/*
 * Creates, empties and frees a list held in one heap block, where item entries grow up from the
 * header and strings grow down from the end.
 */
#include <cstdlib>
#include <cstring>

#include "list_internal.h"
#include "tarv/error.h"

using namespace tarv::list;

TLIBSZLIST *TLIBCSzListAlloc(int size)
{
    if (size < kMinSize) {
        size = kMinSize;
    }
    // Zeroed, so that a packed value never carries stale heap bytes.
    auto *list = static_cast<TLIBSZLIST *>(calloc(1, static_cast<size_t>(size)));
    if (list == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    list->cbTotal = size;
    TLIBCSzListReset(list);
    return list;
}

void TLIBCSzListFree(TLIBSZLIST *list)
{
    free(list);
}

// Keeps the block, its size and its sort mark; the free count is the gap between entries and
// strings.
void TLIBCSzListReset(TLIBSZLIST *list)
{
    if (list == nullptr) {
        return;
    }
    list->nItem = 0;
    list->cbFree = list->cbTotal - kHeaderSize;
    list->offStrTop = static_cast<uint32_t>(list->cbTotal);
    // The last byte is the marker: an entry holding this offset is a removed item.
    list->offEmpty = static_cast<uint32_t>(list->cbTotal - 1);
    memset(Base(list) + kHeaderSize, 0, static_cast<size_t>(list->cbTotal - kHeaderSize));
}
