#include "common/log.h"
#include "tarv/service.h"

int TLIBPortRangeJoin(TLIB_PORT_RANGE *destination, const TLIB_PORT_RANGE *source)
{
    if (destination == nullptr || source == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters.");
        return -1;
    }
    // A list joined to itself stays as it is; walking it while adding would free the nodes
    // under the walk.
    if (destination == source)
        return 0;
    for (const TARV_SERVICE_CONF_PORT *p = source->first; p != nullptr; p = p->next) {
        TARV_SERVICE_CONF_PORT item{};
        item.kind = TARV_SERVICE_PORT_RANGE;
        item.first = p->first;
        item.last = p->last;
        if (TLIBPortRangeAdd(destination, &item) < 0) {
            TARV_LOG(LOG_ERR, "Failed to TLIBPortRangeAdd().");
            return -1;
        }
    }
    return 0;
}
