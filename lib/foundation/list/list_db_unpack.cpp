#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "list_internal.h"
#include "tarv/error.h"

using namespace tarv::list;

namespace {

// Every offset must stay inside the value, every string must end inside it and no two
// live items may share bytes, so the list functions can trust the block afterwards
// (growth copies each live string on its own). Gaps stored with offset 0, as earlier
// builds of this library wrote them, become gaps at the marker.
bool Valid(TLIBSZLIST *list, int cbValue)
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
    const char *base = Base(list);
    if (base[total - 1] != '\0') {
        return false;
    }
    std::vector<uint32_t> live;
    try {
        live.reserve(static_cast<size_t>(list->nItem));
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (int i = 0; i < list->nItem; ++i) {
        uint32_t &off = list->offItem[i];
        if (off == 0) {
            off = list->offEmpty;
        }
        if (off == list->offEmpty) {
            continue;
        }
        if (off < strTop || off > total - 1) {
            return false;
        }
        live.push_back(off);
    }
    std::sort(live.begin(), live.end());
    for (size_t k = 0; k + 1 < live.size(); ++k) {
        // The string must end before the next one starts (equal offsets share it whole).
        if (memchr(base + live[k], '\0', live[k + 1] - live[k]) == nullptr) {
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
