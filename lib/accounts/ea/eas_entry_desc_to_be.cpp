/*
 * Writes id, offset and length as 12 big-endian bytes, mirroring EASEntryDescFromBE.
 */
#include "ea/ea_internal.h"

void EASEntryDescToBE(const TARVEASENTRYDESC *pDesc, unsigned char *pBE)
{
    EasPut32(pBE, pDesc->id);
    EasPut32(pBE + 4, pDesc->offset);
    EasPut32(pBE + 8, pDesc->length);
}
