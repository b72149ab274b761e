/*
 * Returns a pointer into the block itself, or null without items.
 */
#include "tarv/error.h"
#include "tarv/mresult.h"

int *TLIBCMResultCoreErrorsGet(TLIBMRESULT *pMResult)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pMResult))
        return nullptr;
    return pMResult->nItems == 0 ? nullptr : pMResult->coreError;
}
