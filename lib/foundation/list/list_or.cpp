#include <new>
#include <vector>

#include "list_internal.h"
#include "tarv/error.h"

using namespace tarv::list;

namespace {

// Pushes the live items of from onto *pList.
int PushAll(TLIBSZLIST **pList, TLIBSZLIST *from)
{
    for (int i = 0; i < from->nItem; ++i) {
        if (!IsRemoved(from, i) && TLIBCSzListPush(pList, StrAt(from, i)) < 0) {
            return -1;
        }
    }
    return 0;
}

// Both sorted the same way: the items of other that list lacks, each once, in order.
int Missing(TLIBSZLIST *list, TLIBSZLIST *other, Order order, std::vector<const char *> &out)
{
    try {
        int i = 0;
        const char *last = nullptr;
        for (int j = 0; j < other->nItem; ++j) {
            if (IsRemoved(other, j)) {
                continue;
            }
            const char *y = StrAt(other, j);
            int c = 1;
            while (i < list->nItem) {
                if (!IsRemoved(list, i)) {
                    c = Compare(order, StrAt(list, i), y);
                    if (c >= 0) {
                        break;
                    }
                }
                ++i;
            }
            if (i < list->nItem && c == 0) {
                continue;  // held by the list: it stays there once
            }
            if (last == nullptr || Compare(order, last, y) != 0) {
                out.push_back(y);
                last = y;
            }
        }
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    return 0;
}

}  // namespace

TLIBSZLIST *TLIBCSzListOr(TLIBSZLIST **pList, TLIBSZLIST *other, int flags)
{
    if (pList == nullptr || *pList == nullptr || other == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    TLIBSZLIST *list = *pList;
    const Order lOrder = OrderOf(list->sortType);
    const Order oOrder = OrderOf(other->sortType);
    if (lOrder != Order::None && oOrder != Order::None && lOrder != oOrder) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    const bool fresh = (flags & TLIB_LIST_NEW) != 0;
    OwnedList result;
    OwnedList otherCopy;  // pushing onto the list may move the other side with it
    if (fresh) {
        const int64_t size = static_cast<int64_t>(list->cbTotal) - list->cbFree +
                             static_cast<int64_t>(other->cbTotal) - other->cbFree;
        if (size > INT32_MAX) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return nullptr;
        }
        result.list = TLIBCSzListAlloc(static_cast<int>(size));
        if (result.list == nullptr) {
            return nullptr;
        }
    } else {
        if (other == list) {
            otherCopy.list = Clone(other);
            if (otherCopy.list == nullptr) {
                return nullptr;
            }
            other = otherCopy.list;
        }
        TLIBCSzListCompact(list);
    }

    if (lOrder != Order::None && oOrder != Order::None) {
        std::vector<const char *> missing;
        if (Missing(list, other, lOrder, missing) != 0) {
            return nullptr;
        }
        TLIBSZLIST **target = fresh ? &result.list : pList;
        if (fresh && PushAll(target, list) != 0) {
            return nullptr;
        }
        // Appended unsorted, then sorted once.
        const int32_t sortType = list->sortType;
        (*target)->sortType = TLIB_LIST_SORT_NONE;
        int rc = 0;
        for (const char *y : missing) {
            if (TLIBCSzListPush(target, y) < 0) {
                rc = -1;
                break;
            }
        }
        // Even after a failed push the list in place keeps its order and sort type.
        TLIBCSzListSort(*target, sortType);
        if (rc != 0) {
            return nullptr;
        }
        return fresh ? result.Take() : *pList;
    }

    if (lOrder != Order::None) {
        // The result is unsorted while it is built, so it is searched by a scan, with the
        // equality of the list's order.
        TLIBSZLIST **target = fresh ? &result.list : pList;
        const int32_t sortType = list->sortType;
        if (fresh) {
            if (PushAll(target, list) != 0) {
                return nullptr;
            }
        } else {
            list->sortType = TLIB_LIST_SORT_NONE;
        }
        int rc = 0;
        for (int j = 0; j < other->nItem; ++j) {
            if (IsRemoved(other, j)) {
                continue;
            }
            const char *y = StrAt(other, j);
            if (Scan(*target, lOrder, y) < 0 && TLIBCSzListPush(target, y) < 0) {
                rc = -1;
                break;
            }
        }
        if (!fresh) {
            TLIBCSzListSort(*pList, sortType);
        }
        if (rc != 0) {
            return nullptr;
        }
        return fresh ? result.Take() : *pList;
    }

    if (oOrder == Order::None) {
        // Both unsorted. The result is searched as it grows, so an item that occurs
        // twice in the other list is added once, in place and into a new list alike.
        TLIBSZLIST **target = fresh ? &result.list : pList;
        if (fresh && PushAll(target, list) != 0) {
            return nullptr;
        }
        for (int j = 0; j < other->nItem; ++j) {
            if (IsRemoved(other, j)) {
                continue;
            }
            const char *y = StrAt(other, j);
            if (Scan(*target, Order::Byte, y) < 0 && TLIBCSzListPush(target, y) < 0) {
                return nullptr;
            }
        }
        return fresh ? result.Take() : *pList;
    }

    // The list unsorted, the other sorted: the other's items, and those of the list that
    // the other lacks (by the other's order).
    if (fresh) {
        if (PushAll(&result.list, other) != 0) {
            return nullptr;
        }
        for (int i = 0; i < list->nItem; ++i) {
            if (IsRemoved(list, i)) {
                continue;
            }
            const char *x = StrAt(list, i);
            if (Bisect(other, oOrder, x) < 0 && TLIBCSzListPush(&result.list, x) < 0) {
                return nullptr;
            }
        }
        return result.Take();
    }
    int own = list->nItem;
    if (PushAll(pList, other) != 0) {
        return nullptr;
    }
    list = *pList;
    int i = 0;
    while (i < own) {
        if (Bisect(other, oOrder, StrAt(list, i)) >= 0) {
            TLIBCSzListRemove(list, i);
            --own;
        } else {
            ++i;
        }
    }
    return list;
}
