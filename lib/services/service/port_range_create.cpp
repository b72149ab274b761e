/*
 * Allocates a port list that is empty because it is zeroed; null when memory runs out.
 */
#include <cstdlib>

#include "tarv/service.h"

TLIB_PORT_RANGE *TLIBPortRangeCreate(void)
{
    return static_cast<TLIB_PORT_RANGE *>(calloc(1, sizeof(TLIB_PORT_RANGE)));
}
