/*
 * Returns the slot, 0 or 1, of the first header descriptor with the Finder id, or -1 when neither
 * has it.
 */
#include "tarv/ea.h"
#include "tarv/error.h"

int TARVEASGetFinderInfoIndex(TARVEASTREAM *pStream)
{
    if (pStream == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (int i = 0; i < 2; ++i)
        if (pStream->header.desc[i].id == TARV_EAS_FINDER_ID)
            return i;
    TLIBC_ERR_SET(TLIB_ERR_READ);
    return -1;
}
