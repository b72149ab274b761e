/*
 * Frees each section of a list with its two port lists, reading next before the node is gone.
 */
#include <cstdlib>

#include "tarv/service.h"

void TLIBServiceConfSectionListFree(TARV_SERVICE_CONF_SECTION *list)
{
    while (list != nullptr) {
        TARV_SERVICE_CONF_SECTION *next = list->next;
        TLIBServiceConfPortListFree(list->srcPorts);
        TLIBServiceConfPortListFree(list->dstPorts);
        free(list);
        list = next;
    }
}
