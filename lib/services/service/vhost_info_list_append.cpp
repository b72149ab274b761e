/*
 * Adds a host at the end of a singly linked list, which takes over the record.
 */
#include "common/log.h"
#include "service/service_internal.h"

int VHostInfoListAppend(TARV_VHOST_INFO **pList, TARV_VHOST_INFO *host)
{
    if (pList == nullptr || host == nullptr) {
        TARV_LOG(LOG_ERR, "Bad Parameters.");
        return -1;
    }
    // link points at the pointer to change, so for an empty list that is *pList itself.
    TARV_VHOST_INFO **link = pList;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = host;
    return 0;
}
