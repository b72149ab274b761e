/*
 * Duplicates a port list in its order by appending at a tail pointer. *pCopy is written only on
 * success, and an empty list gives null.
 */
#include <cstdlib>

#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"

int ServiceComposePortListCopy(TARV_SERVICE_CONF_PORT **pCopy, const TARV_SERVICE_CONF_PORT *list)
{
    if (!TLIBC_CHECK_ARG(nullptr != pCopy))
        return -1;
    TARV_SERVICE_CONF_PORT *head = nullptr;
    TARV_SERVICE_CONF_PORT **tail = &head;
    for (const TARV_SERVICE_CONF_PORT *p = list; p != nullptr; p = p->next) {
        auto *node = static_cast<TARV_SERVICE_CONF_PORT *>(malloc(sizeof(TARV_SERVICE_CONF_PORT)));
        if (node == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            TARV_LOG(LOG_ERR, "Failed to allocate for service, tarverr=" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            TLIBServiceConfPortListFree(head);
            return -1;
        }
        *node = *p;
        // The copied next still points into the source list. Cleared at once, it makes the free
        // after a later failure stop at this node.
        node->next = nullptr;
        *tail = node;
        tail = &node->next;
    }
    *pCopy = head;
    return 0;
}
