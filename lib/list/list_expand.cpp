/*
 * Makes room in and copies string lists that live in one heap block: the header, then 4-byte item
 * offsets growing up, and strings growing down from the end. EnsureFree doubles the block until
 * enough bytes are free between the two. Positions are offsets from the block's start, so a block
 * can be copied whole.
 */
#include <cstdlib>
#include <cstring>

#include "list_internal.h"
#include "tarv/error.h"

namespace tarv::list {

namespace {

// One doubling. Only live strings are copied, which reclaims what removals left behind.
TLIBSZLIST *Expand(TLIBSZLIST *old)
{
    const int64_t size = static_cast<int64_t>(old->cbTotal) * 2;
    if (size > INT32_MAX) {
        return nullptr;
    }
    auto *grown = static_cast<TLIBSZLIST *>(calloc(1, static_cast<size_t>(size)));
    if (grown == nullptr) {
        return nullptr;
    }
    grown->cbTotal = static_cast<int32_t>(size);
    grown->nItem = old->nItem;
    grown->sortType = old->sortType;
    grown->cbFree = grown->cbTotal - kHeaderSize;
    grown->offStrTop = static_cast<uint32_t>(size);
    grown->offEmpty = static_cast<uint32_t>(size - 1);
    for (int i = 0; i < old->nItem; ++i) {
        if (IsRemoved(old, i)) {
            // A removed item keeps its slot, so the indexes of later items do not change.
            grown->offItem[i] = TLIB_LIST_REMOVED;
            grown->cbFree -= 4;
            continue;
        }
        const char *s = StrAt(old, i);
        const size_t n = strlen(s) + 1;
        // In a 2048-byte block a first item "abc" takes 4 bytes at offset 2044 and cbFree drops by
        // 8, its offset slot included. Its NUL is byte 2047, the one offEmpty points to.
        grown->offStrTop -= static_cast<uint32_t>(n);
        memcpy(Base(grown) + grown->offStrTop, s, n);
        grown->offItem[i] = grown->offStrTop;
        grown->cbFree -= static_cast<int32_t>(n + 4);
    }
    return grown;
}

}  // namespace

int EnsureFree(TLIBSZLIST **pList, int64_t need)
{
    if (need > INT32_MAX - kHeaderSize) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    while ((*pList)->cbFree < need) {
        TLIBSZLIST *grown = Expand(*pList);
        if (grown == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        // Pointers into the old block die here, so callers must reload *pList and first copy any
        // text that lay inside it.
        free(*pList);
        *pList = grown;
    }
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
