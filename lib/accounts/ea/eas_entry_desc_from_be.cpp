/*
 * Decodes a 12-byte big-endian descriptor: id, offset, then length.
 */
#include "ea/ea_internal.h"

void EASEntryDescFromBE(TARVEASENTRYDESC *pDesc, const unsigned char *pBE)
{
    pDesc->id = EasGet32(pBE);
    pDesc->offset = EasGet32(pBE + 4);
    pDesc->length = EasGet32(pBE + 8);
}
