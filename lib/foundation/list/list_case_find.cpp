/*
 * Looks a text up caselessly, by bisection in a caselessly sorted list and by a scan in an
 * unsorted one; a byte-sorted list is refused.
 */
#include "list_internal.h"
#include "tarv/error.h"

using namespace tarv::list;

int TLIBCSzListCaseFind(TLIBSZLIST *list, const char *text)
{
    if (list == nullptr || text == nullptr || OrderOf(list->sortType) == Order::Byte) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (OrderOf(list->sortType) == Order::Caseless) {
        const int r = Bisect(list, Order::Caseless, text);
        // A miss arrives as ~index, such as -3 for 2, and becomes a plain -1.
        return r >= 0 ? r : -1;
    }
    return Scan(list, Order::Caseless, text);
}
