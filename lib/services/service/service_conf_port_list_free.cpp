/*
 * Frees a port list node by node, reading next before each free.
 */
#include <cstdlib>

#include "tarv/service.h"

void TLIBServiceConfPortListFree(TARV_SERVICE_CONF_PORT *list)
{
    while (list != nullptr) {
        TARV_SERVICE_CONF_PORT *next = list->next;
        free(list);
        list = next;
    }
}
