/*
 * Finds the resource fork directly behind the Finder entry: the start is that entry's end, not the
 * fork descriptor's own offset.
 */
#include "tarv/ea.h"

int EASRForkPositionGet(TARVEASTREAM *pStream, uint32_t *pStart, uint32_t *pLength)
{
    if (pStream == nullptr || pStart == nullptr || pLength == nullptr)
        return -1;
    const int fi = TARVEASGetFinderInfoIndex(pStream);
    if (fi < 0)
        return -1;
    const TARVEASENTRYDESC &finder = pStream->header.desc[fi];
    *pStart = finder.offset + finder.length;
    *pLength = pStream->header.desc[1 - fi].length;
    return 0;
}
