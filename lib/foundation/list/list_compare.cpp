/*
 * Compares and searches items for the find and intersection functions: Bisect needs a list sorted
 * in the order it is given, while Scan takes any list and returns the first match.
 */
#include <cstring>

#include "list_internal.h"
#include "tarv/unicode.h"

namespace tarv::list {

int Compare(Order order, const char *a, const char *b)
{
    if (order == Order::Caseless) {
        int r = TLIBCUnicodeUTF8StrCaseCmp(a, b);
        // -2 is no ordering but a failed caseless comparison, so the bytes decide instead.
        if (r != -2) {
            return r;
        }
    }
    return strcmp(a, b);
}

// A miss returns ~lo, which is negative even for index 0: in {a, c, e}, looking for d moves lo to
// 2 and returns -3.
int Bisect(TLIBSZLIST *list, Order order, const char *text)
{
    int lo = 0;
    int hi = list->nItem - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        int c;
        if (order == Order::Caseless) {
            c = TLIBCUnicodeUTF8StrCaseCmp(text, StrAt(list, mid));
            // Taken as a plain negative, -2 would steer the search left; stopping here reports a
            // miss.
            if (c == -2) {
                break;
            }
        } else {
            c = strcmp(text, StrAt(list, mid));
        }
        if (c < 0) {
            hi = mid - 1;
        } else if (c > 0) {
            lo = mid + 1;
        } else {
            return mid;
        }
    }
    return ~lo;
}

int Scan(TLIBSZLIST *list, Order order, const char *text)
{
    for (int i = 0; i < list->nItem; ++i) {
        if (IsRemoved(list, i)) {
            continue;
        }
        const int c = order == Order::Caseless ? TLIBCUnicodeUTF8StrCaseCmp(text, StrAt(list, i))
                                               : strcmp(text, StrAt(list, i));
        if (c == 0) {
            return i;
        }
    }
    return -1;
}

}  // namespace tarv::list
