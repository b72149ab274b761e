/*
 * Orders two statistics records by name, byte by byte, for qsort.
 */
#include <cstring>

#include "tarv/net.h"

int NetStatNameCmp(const void *a, const void *b)
{
    return strcmp(static_cast<const TARV_NET_STAT *>(a)->name, static_cast<const TARV_NET_STAT *>(b)->name);
}
