/*
 * Frees a port list, nodes first since they are reached through it; null is accepted.
 */
#include <cstdlib>

#include "tarv/service.h"

void TLIBPortRangeFree(TLIB_PORT_RANGE *list)
{
    if (list == nullptr)
        return;
    TLIBServiceConfPortListFree(list->first);
    free(list);
}
