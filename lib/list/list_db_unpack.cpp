#include <cstdlib>
#include <cstring>

#include "list_internal.h"
#include "tarv/error.h"

using namespace tarv::list;

namespace {

// Every offset must stay inside the value and every string must end inside it, so the
// list functions can trust the block afterwards.
bool Valid(const TLIBSZLIST *list, int cbValue)
{
    if (list->cbTotal != cbValue || list->nItem < 0 ||
        (list->sortType & ~(TLIB_LIST_SORT_BYTE | TLIB_LIST_SORT_CASELESS)) != 0) {
        return false;
    }
    const int64_t total = list->cbTotal;
    const int64_t itemsEnd = kHeaderSize + 4 * static_cast<int64_t>(list->nItem);
    const int64_t strTop = list->offStrTop;
    if (list->offEmpty != total - 1 || strTop > total || itemsEnd > strTop ||
        list->cbFree != strTop - itemsEnd) {
        return false;
    }
    if (reinterpret_cast<const char *>(list)[total - 1] != '\0') {
        return false;
    }
    for (int i = 0; i < list->nItem; ++i) {
        const int64_t off = list->offItem[i];
        if (off != TLIB_LIST_REMOVED && (off < strTop || off > total - 1)) {
            return false;
        }
    }
    return true;
}

}  // namespace

TLIBSZLIST *TLIBCListDBUnpack(const void *value, int cbValue)
{
    if (value == nullptr || cbValue <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    if (cbValue <= kHeaderSize) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return nullptr;
    }
    // Copied first: the stored value need not be aligned for its words.
    auto *list = static_cast<TLIBSZLIST *>(malloc(static_cast<size_t>(cbValue)));
    if (list == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    memcpy(list, value, static_cast<size_t>(cbValue));
    if (!Valid(list, cbValue)) {
        free(list);
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return nullptr;
    }
    return list;
}
