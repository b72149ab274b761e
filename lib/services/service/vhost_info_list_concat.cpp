/*
 * Joins two non-empty lists by hanging the second behind the last record of the first. The two
 * must be separate lists, and afterwards the second is freed through the first.
 */
#include "common/log.h"
#include "service/service_internal.h"

int VHostInfoListConcat(TARV_VHOST_INFO *first, TARV_VHOST_INFO *second)
{
    if (first == nullptr || second == nullptr) {
        TARV_LOG(LOG_ERR, "Bad Parameters.");
        return -1;
    }
    while (first->next != nullptr)
        first = first->next;
    first->next = second;
    return 0;
}
