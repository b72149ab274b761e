/*
 * Releases an array that TLIBNetStatInit allocated; null is accepted.
 */
#include <cstdlib>

#include "tarv/net.h"

void TLIBNetStatFree(TARV_NET_STAT *stats)
{
    free(stats);
}
