/*
 * Stores a string in a growable block, with Push and Unshift reduced to Insert at the end or at 0.
 * Insert settles the index, makes room for text and entries together, then copies the text and
 * opens the slot. Growth can replace the block, so callers must go on using *pList.
 */
#include <cstring>
#include <new>
#include <string>

#include "list_internal.h"
#include "tarv/error.h"

using namespace tarv::list;

int TLIBCSzListInsert(TLIBSZLIST **pList, int index, const char *text)
{
    if (pList == nullptr || *pList == nullptr || text == nullptr || index < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBSZLIST *list = *pList;
    const Order order = OrderOf(list->sortType);
    if (order != Order::None) {
        const int r = Bisect(list, order, text);
        // A sorted list overrides the caller's index: ~r turns a miss such as -4 into insertion
        // point 3.
        index = r >= 0 ? r : ~r;
    }
    const int64_t n = static_cast<int64_t>(strlen(text));
    // Past the end, the gaps need entries too: index 5 with 3 items takes 4 * 2 + 4 = 12 bytes.
    const int64_t entries = index < list->nItem ? 4 : 4 * (static_cast<int64_t>(index) - list->nItem) + 4;
    const int64_t need = StringNeed(n) + entries;
    // The text may be an item of this very list, which growth frees.
    std::string keep;
    if (list->cbFree < need && Inside(list, text)) {
        try {
            keep.assign(text, static_cast<size_t>(n));
        } catch (const std::bad_alloc &) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        text = keep.c_str();
    }
    if (EnsureFree(pList, need) != 0) {
        return -1;
    }
    // EnsureFree may have replaced the block, so the old pointer must not be used.
    list = *pList;
    const int64_t taken = StoreString(list, text, static_cast<size_t>(n)) + entries;
    if (index < list->nItem) {
        memmove(&list->offItem[index + 1], &list->offItem[index],
                sizeof(uint32_t) * static_cast<size_t>(list->nItem - index));
        list->nItem += 1;
    } else {
        // The skipped slots get offEmpty, which IsRemoved recognises as a gap.
        for (int i = list->nItem; i < index; ++i) {
            list->offItem[i] = list->offEmpty;
        }
        list->nItem = index + 1;
    }
    list->offItem[index] = list->offStrTop;
    list->cbFree -= static_cast<int32_t>(taken);
    return index;
}

int TLIBCSzListPush(TLIBSZLIST **pList, const char *text)
{
    if (pList == nullptr || *pList == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return TLIBCSzListInsert(pList, (*pList)->nItem, text);
}

int TLIBCSzListUnshift(TLIBSZLIST **pList, const char *text)
{
    return TLIBCSzListInsert(pList, 0, text);
}
