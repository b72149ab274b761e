/*
 * Looks a text up by exact bytes, bisecting a byte-sorted list and scanning an unsorted one; a
 * caselessly sorted list is refused.
 */
#include "list_internal.h"
#include "tarv/error.h"

using namespace tarv::list;

int TLIBCSzListFind(TLIBSZLIST *list, const char *text)
{
    if (list == nullptr || text == nullptr || OrderOf(list->sortType) == Order::Caseless) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (OrderOf(list->sortType) == Order::Byte) {
        // Among duplicates this gives whichever equal item the halving meets, not necessarily the
        // first.
        const int r = Bisect(list, Order::Byte, text);
        return r >= 0 ? r : -1;
    }
    return Scan(list, Order::Byte, text);
}
