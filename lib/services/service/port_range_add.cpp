#include <cstdint>
#include <cstdlib>

#include "common/log.h"
#include "tarv/service.h"

int TLIBPortRangeAdd(TLIB_PORT_RANGE *list, TARV_SERVICE_CONF_PORT *item)
{
    if (list == nullptr || item == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters.");
        return -1;
    }
    if (item->kind == TARV_SERVICE_PORT_SINGLE)
        item->last = item->first;
    // An inverted range would break the order the merge and the overlap walk rely on.
    if (item->last < item->first) {
        TARV_LOG(LOG_ERR, "Bad parameters.");
        return -1;
    }
    // The first node that the item overlaps or touches, or that lies after it.
    TARV_SERVICE_CONF_PORT **link = &list->first;
    while (*link != nullptr && static_cast<int64_t>(item->first) > static_cast<int64_t>((*link)->last) + 1)
        link = &(*link)->next;
    TARV_SERVICE_CONF_PORT *p = *link;

    auto *node = static_cast<TARV_SERVICE_CONF_PORT *>(calloc(1, sizeof(TARV_SERVICE_CONF_PORT)));
    if (node == nullptr) {
        TARV_LOG(LOG_ERR, "Out of memory");
        return -1;
    }
    node->first = p != nullptr && p->first < item->first ? p->first : item->first;
    node->last = item->last;
    // Every following node the new one reaches is taken into it.
    while (p != nullptr && static_cast<int64_t>(p->first) <= static_cast<int64_t>(node->last) + 1) {
        if (p->last > node->last)
            node->last = p->last;
        TARV_SERVICE_CONF_PORT *next = p->next;
        free(p);
        --list->count;
        p = next;
    }
    node->next = p;
    node->kind = node->first != node->last ? TARV_SERVICE_PORT_RANGE : TARV_SERVICE_PORT_SINGLE;
    *link = node;
    ++list->count;
    return 0;
}
