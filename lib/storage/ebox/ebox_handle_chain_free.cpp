/*
 * Frees each handle of a chain; a null chain is left alone.
 */
#include <cstdlib>

#include "tarv/ebox.h"

void EBoxHandleChainFree(EBOX_HANDLE *pFirst)
{
    while (pFirst != nullptr) {
        // The link is saved first, since it is gone once the handle is freed.
        EBOX_HANDLE *next = pFirst->pChain;
        free(pFirst);
        pFirst = next;
    }
}
