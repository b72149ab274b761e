/*
 * Sets three fields; TARVEASOpen's calloc has zeroed the others.
 */
#include <cstring>

#include "ea/ea_internal.h"

void EASStreamInit(TARVEASTREAM *pStream, int fd)
{
    pStream->header.magic = 0;
    pStream->fd = fd;
    pStream->lockState = TARV_EAS_UNLOCKED;
}
