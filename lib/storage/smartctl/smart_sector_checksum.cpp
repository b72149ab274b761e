/*
 * Adds up the bytes of a sector modulo 256; callers take 0 as proof of an intact sector.
 */
#include "tarv/smartctl.h"

unsigned char SmartSectorChecksum(const void *pSector)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(pSector);
    unsigned char sum = 0;
    for (int i = 0; i < SMART_SECTOR_SIZE; ++i)
        sum = static_cast<unsigned char>(sum + bytes[i]);
    return sum;
}
