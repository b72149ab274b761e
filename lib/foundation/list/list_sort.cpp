#include <algorithm>

#include "list_internal.h"

using namespace tarv::list;

namespace tarv::list {

void SortItems(TLIBSZLIST *list, Order order)
{
    if (order == Order::None || list->nItem < 2) {
        return;
    }
    char *base = Base(list);
    auto str = [base](uint32_t off) { return base + off; };
    // A merge sort stays within the array even for an order that is not a strict weak
    // one (text that is not UTF-8 under the case-insensitive comparison); it falls back
    // to sorting in place when no scratch memory is left, so it does not throw.
    std::stable_sort(list->offItem, list->offItem + list->nItem,
                     [&](uint32_t a, uint32_t b) { return Compare(order, str(a), str(b)) < 0; });
}

}  // namespace tarv::list

void TLIBCSzListSort(TLIBSZLIST *list, int sortType)
{
    if (list == nullptr) {
        return;
    }
    if (OrderOf(list->sortType) == Order::None) {
        const Order order = OrderOf(sortType);
        if (order != Order::None) {
            TLIBCSzListCompact(list);
            SortItems(list, order);
        }
    }
    list->sortType = sortType;
}
