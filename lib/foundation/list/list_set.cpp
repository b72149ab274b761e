/*
 * Replaces an item's text, in place when the new text is no longer than the old, otherwise as a
 * new string in the block. A sorted list is then sorted again, so the item can end up at another
 * index, which is returned.
 */
#include <cstring>
#include <new>
#include <string>

#include "list_internal.h"
#include "tarv/error.h"

using namespace tarv::list;

int TLIBCSzListSet(TLIBSZLIST **pList, int index, const char *text)
{
    if (pList == nullptr || *pList == nullptr || text == nullptr || index < 0 ||
        index >= (*pList)->nItem) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBSZLIST *list = *pList;
    const size_t n = strlen(text);
    char *old = StrAt(list, index);
    // A gap is never written over: its byte is the marker, and "" there would stay a gap.
    if (!IsRemoved(list, index) && n <= strlen(old)) {
        // The text may be a tail of the old string, so the copy must allow overlap; cbFree stays
        // unchanged.
        memmove(old, text, n + 1);
    } else {
        const int64_t need = StringNeed(static_cast<int64_t>(n));
        std::string keep;
        if (list->cbFree < need && Inside(list, text)) {
            try {
                keep.assign(text, n);
            } catch (const std::bad_alloc &) {
                TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
                return -1;
            }
            text = keep.c_str();
        }
        if (EnsureFree(pList, need) != 0) {
            return -1;
        }
        list = *pList;
        list->cbFree -= static_cast<int32_t>(StoreString(list, text, n));
        list->offItem[index] = list->offStrTop;
    }
    const Order order = OrderOf(list->sortType);
    if (order == Order::None) {
        return index;
    }
    // Sorting moves entries but not strings, so this pointer still finds the text afterwards;
    // among duplicates, the index found may be another equal item's.
    const char *stored = StrAt(list, index);
    SortItems(list, order);
    const int r = Bisect(list, order, stored);
    return r >= 0 ? r : -1;
}
