/*
 * Frees a whole record list, with each record's disk list and chained handles.
 */
#include <cstdlib>

#include "tarv/ebox.h"

void TARVEBoxHostInfoFree(EBOX_HOST_INFO *pList)
{
    while (pList != nullptr) {
        EBOX_HOST_INFO *next = pList->pNext;
        TLIBCSzListFree(pList->pDiskList);
        EBoxHandleChainFree(pList->handle.pChain);
        free(pList);
        pList = next;
    }
}
