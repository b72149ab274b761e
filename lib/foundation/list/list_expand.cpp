#include <cstdlib>
#include <cstring>

#include "list_internal.h"
#include "tarv/error.h"

namespace tarv::list {

int64_t StoreString(TLIBSZLIST *list, const char *text, size_t n)
{
    const uint32_t top = list->offStrTop;
    list->offStrTop -= static_cast<uint32_t>(n + 1);
    if (list->offStrTop == list->offEmpty) {
        list->offStrTop -= 1;  // only "" at the very end: the marker byte stays a gap
    }
    memmove(Base(list) + list->offStrTop, text, n + 1);
    return static_cast<int64_t>(top - list->offStrTop);
}

namespace {

// Block size after doubling until the live strings, the item entries and need fit. It is
// sized by what will really be copied, so items whose strings share bytes (whatever a
// block holds) can never make the copy outgrow the new block. 0 when it cannot fit the
// 32-bit layout.
int64_t GrownSize(TLIBSZLIST *old, int64_t need)
{
    int64_t used = kHeaderSize + 4 * static_cast<int64_t>(old->nItem) + need;
    bool empty = false;
    for (int i = 0; i < old->nItem; ++i) {
        if (!IsRemoved(old, i)) {
            const size_t n = strlen(StrAt(old, i));
            empty = empty || n == 0;
            used += static_cast<int64_t>(n) + 1;
        }
    }
    used += empty ? 1 : 0;
    int64_t size = static_cast<int64_t>(old->cbTotal) * 2;
    while (size < used) {
        size *= 2;
    }
    return size > INT32_MAX ? 0 : size;
}

// The doublings at once. Only live strings are copied, which reclaims what removals left
// behind.
TLIBSZLIST *Expand(TLIBSZLIST *old, int64_t need)
{
    const int64_t size = GrownSize(old, need);
    if (size == 0) {
        return nullptr;
    }
    auto *grown = static_cast<TLIBSZLIST *>(calloc(1, static_cast<size_t>(size)));
    if (grown == nullptr) {
        return nullptr;
    }
    grown->cbTotal = static_cast<int32_t>(size);
    grown->nItem = old->nItem;
    grown->sortType = old->sortType;
    grown->offStrTop = static_cast<uint32_t>(size);
    grown->offEmpty = static_cast<uint32_t>(size - 1);
    for (int i = 0; i < old->nItem; ++i) {
        if (IsRemoved(old, i)) {
            grown->offItem[i] = grown->offEmpty;
            continue;
        }
        const char *s = StrAt(old, i);
        StoreString(grown, s, strlen(s));
        grown->offItem[i] = grown->offStrTop;
    }
    grown->cbFree = static_cast<int32_t>(grown->offStrTop) - kHeaderSize - 4 * grown->nItem;
    return grown;
}

}  // namespace

int EnsureFree(TLIBSZLIST **pList, int64_t need)
{
    if (need > INT32_MAX - kHeaderSize) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if ((*pList)->cbFree >= need) {
        return 0;
    }
    TLIBSZLIST *grown = Expand(*pList, need);
    if (grown == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    free(*pList);
    *pList = grown;
    return 0;
}

TLIBSZLIST *Clone(const TLIBSZLIST *list)
{
    auto *copy = static_cast<TLIBSZLIST *>(malloc(static_cast<size_t>(list->cbTotal)));
    if (copy == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    memcpy(copy, list, static_cast<size_t>(list->cbTotal));
    return copy;
}

}  // namespace tarv::list
