/*
 * Frees a whole list; null does nothing.
 */
#include "service/service_internal.h"

void TARVVHostInfoListFree(TARV_VHOST_INFO *list)
{
    while (list != nullptr) {
        // next has to be read before the record holding it is freed.
        TARV_VHOST_INFO *next = list->next;
        VHostInfoFree(list);
        list = next;
    }
}
