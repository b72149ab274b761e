/*
 * Frees service records with their sections; next is read before its record is freed.
 */
#include <cstdlib>

#include "tarv/service.h"

void TLIBServiceConfListFree(TARV_SERVICE_CONF *list)
{
    while (list != nullptr) {
        TARV_SERVICE_CONF *next = list->next;
        TLIBServiceConfSectionListFree(list->sections);
        free(list);
        list = next;
    }
}
