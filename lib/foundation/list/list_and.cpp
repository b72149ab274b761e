/*
 * Intersects two lists, either into a new list or by removing from the first what the second
 * lacks. The sort marks choose the way: an unsorted second list is scanned for each item, a sorted
 * one is bisected when the first is unsorted, and two lists sorted alike are merged in one walk.
 * Duplicates differ between them: scan and bisection judge each item on its own, while the merge
 * pairs equal items one to one.
 */
#include <cstring>

#include "list_internal.h"
#include "tarv/error.h"

using namespace tarv::list;

TLIBSZLIST *TLIBCSzListAnd(TLIBSZLIST *list, TLIBSZLIST *other, int flags)
{
    if (list == nullptr || other == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    // Two different orders cannot be merged, since a smaller item in one may be a larger one in
    // the other.
    const Order lOrder = OrderOf(list->sortType);
    const Order oOrder = OrderOf(other->sortType);
    if (lOrder != Order::None && oOrder != Order::None && lOrder != oOrder) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    const bool fresh = (flags & TLIB_LIST_NEW) != 0;
    OwnedList result;
    OwnedList otherCopy;  // removing from the list must not change the other side
    if (fresh) {
        result.list = TLIBCSzListAlloc(list->cbTotal - list->cbFree);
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

    int i = 0;
    // The scan matches exact bytes, even when the first list is sorted caselessly.
    if (oOrder == Order::None) {
        while (i < list->nItem) {
            if (IsRemoved(list, i)) {
                ++i;
                continue;
            }
            const char *x = StrAt(list, i);
            bool held = false;
            for (int j = 0; j < other->nItem; ++j) {
                if (IsRemoved(other, j) || strcmp(x, StrAt(other, j)) != 0) {
                    continue;
                }
                held = true;
                if (!fresh) {
                    break;
                }
                // One copy of x for every equal item of the other list.
                if (TLIBCSzListPush(&result.list, StrAt(other, j)) < 0) {
                    return nullptr;
                }
            }
            if (!fresh && !held) {
                // The index stays: if the removal closes up the entries, the next item is now
                // here, and if it leaves a gap, the check above skips it.
                TLIBCSzListRemove(list, i);
            } else {
                ++i;
            }
        }
    } else if (lOrder == Order::None) {
        while (i < list->nItem) {
            if (IsRemoved(list, i)) {
                ++i;
                continue;
            }
            const char *x = StrAt(list, i);
            const bool held = Bisect(other, oOrder, x) >= 0;
            if (fresh && held && TLIBCSzListPush(&result.list, x) < 0) {
                return nullptr;
            }
            if (!fresh && !held) {
                TLIBCSzListRemove(list, i);
            } else {
                ++i;
            }
        }
    } else {
        // Both sorted the same way: one merged walk.
        int j = 0;
        while (i < list->nItem && j < other->nItem) {
            if (IsRemoved(list, i)) {
                ++i;
                continue;
            }
            if (IsRemoved(other, j)) {
                ++j;
                continue;
            }
            const int c = Compare(lOrder, StrAt(list, i), StrAt(other, j));
            // An equal pair is used up on both sides: {a, a} with {a} keeps one a, and the second
            // falls to the cut after the loop.
            if (c == 0) {
                if (fresh && TLIBCSzListPush(&result.list, StrAt(other, j)) < 0) {
                    return nullptr;
                }
                ++i;
                ++j;
            } else if (c < 0) {
                // The other list only ascends from here, so this item can no longer meet a
                // partner.
                if (fresh) {
                    ++i;
                } else {
                    TLIBCSzListRemove(list, i);
                }
            } else {
                ++j;
            }
        }
        // With 5 items and i at 3, two entries go and 8 bytes return to the free gap; the string
        // bytes stay taken.
        if (!fresh) {
            // What is left of the list has no partner in the other one.
            list->cbFree += 4 * (list->nItem - i);
            list->nItem = i;
        } else {
            // Pushed in order already, so it is marked sorted only at the end.
            result.list->sortType = list->sortType;
        }
    }
    return fresh ? result.Take() : list;
}
