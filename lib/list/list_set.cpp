/*
 * Replaces the text of one list item, over the old string when it fits and in space taken from the
 * free area otherwise. In a sorted list the items are then put back in order, so the returned
 * index can differ from the one passed in.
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
    if (n <= strlen(old)) {
        if (IsRemoved(list, index)) {
            // Only "" fits a gap; it becomes a live empty item on the always-zero last byte.
            list->offItem[index] = list->offEmpty;
        } else {
            // text may point into this same string, so the ranges can overlap.
            memmove(old, text, n + 1);
        }
    } else {
        std::string keep;
        // Growing frees the old block, so text from inside it is copied first, but only when
        // growth is due.
        if (list->cbFree < static_cast<int64_t>(n + 1) && Inside(list, text)) {
            try {
                keep.assign(text, n);
            } catch (const std::bad_alloc &) {
                TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
                return -1;
            }
            text = keep.c_str();
        }
        if (EnsureFree(pList, static_cast<int64_t>(n + 1)) != 0) {
            return -1;
        }
        list = *pList;
        list->offStrTop -= static_cast<uint32_t>(n + 1);
        memmove(Base(list) + list->offStrTop, text, n + 1);
        list->offItem[index] = list->offStrTop;
        // The offset slot already exists, so this costs n + 1 bytes and not the n + 5 of a new
        // item.
        list->cbFree -= static_cast<int32_t>(n + 1);
    }
    const Order order = OrderOf(list->sortType);
    if (order == Order::None) {
        return index;
    }
    const char *stored = StrAt(list, index);
    SortItems(list, order);
    const int r = Bisect(list, order, stored);
    return r >= 0 ? r : -1;
}
