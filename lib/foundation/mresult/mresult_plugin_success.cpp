/*
 * Returns 1 while blPluginError is clear; a null result gives 0.
 */
#include "tarv/error.h"
#include "tarv/mresult.h"

int TLIBCMResultPluginSuccess(TLIBMRESULT *pMResult)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pMResult))
        return 0;
    return pMResult->blPluginError ? 0 : 1;
}
