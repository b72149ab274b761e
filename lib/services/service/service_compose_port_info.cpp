/*
 * Checks a port record and pushes a heap copy of it at the front of *pList, which then owns the
 * copy. The caller keeps its own record.
 */
#include <cstdlib>

#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"

int TLIBServiceComposePortInfo(const TARV_SERVICE_CONF_PORT *port, TARV_SERVICE_CONF_PORT **pList)
{
    // The bounds are compared only for a range: 8010 to 8000 is refused, while a single port may
    // leave last unset.
    const bool valid = port != nullptr && pList != nullptr && port->kind >= 0 && port->kind <= 1 &&
                       port->direction >= 0 && port->direction <= 1 &&
                       (port->protocol & (TARV_SERVICE_PROTO_TCP | TARV_SERVICE_PROTO_UDP)) != 0 &&
                       !(port->kind == TARV_SERVICE_PORT_RANGE && port->last < port->first);
    if (!valid) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "Bad Parameters!" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    auto *copy = static_cast<TARV_SERVICE_CONF_PORT *>(malloc(sizeof(TARV_SERVICE_CONF_PORT)));
    if (copy == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "Failed to allocate TARV_SERVICE_CONF_PORT! " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    *copy = *port;
    // The struct copy brought the caller's next along; it is replaced before the node joins the
    // list.
    copy->next = *pList;
    *pList = copy;
    return 0;
}
