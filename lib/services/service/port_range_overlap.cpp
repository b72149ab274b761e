#include <utility>
#include <vector>

#include "common/log.h"
#include "tarv/service.h"

int TLIBPortRangeOverlap(const TLIB_PORT_RANGE *a, const TLIB_PORT_RANGE *b, TLIB_PORT_RANGE *out)
{
    if (a == nullptr || b == nullptr || out == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters.");
        return -1;
    }
    // The pieces are gathered before any is added, so that out may be a or b itself.
    std::vector<std::pair<int, int>> pieces;
    try {
        const TARV_SERVICE_CONF_PORT *p = b->first;
        for (const TARV_SERVICE_CONF_PORT *r = a->first; r != nullptr; r = r->next) {
            while (p != nullptr && p->last < r->first)
                p = p->next;
            if (p == nullptr)
                break;
            while (p != nullptr && p->first <= r->last) {
                pieces.emplace_back(r->first > p->first ? r->first : p->first, r->last < p->last ? r->last : p->last);
                // A node of b reaching past r may also meet the next node of a.
                if (p->last >= r->last)
                    break;
                p = p->next;
            }
        }
    } catch (const std::bad_alloc &) {
        TARV_LOG(LOG_ERR, "Failed to TLIBPortRangeAdd().");
        return -1;
    }
    for (const auto &[first, last] : pieces) {
        TARV_SERVICE_CONF_PORT item{};
        item.kind = TARV_SERVICE_PORT_RANGE;
        item.first = first;
        item.last = last;
        if (TLIBPortRangeAdd(out, &item) < 0) {
            TARV_LOG(LOG_ERR, "Failed to TLIBPortRangeAdd().");
            return -1;
        }
    }
    return 0;
}
