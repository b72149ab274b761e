/*
 * Sets the flag that PluginSuccess reads; Init clears it again.
 */
#include "tarv/error.h"
#include "tarv/mresult.h"

int TLIBCMResultSetPluginError(TLIBMRESULT *pMResult)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pMResult))
        return -1;
    pMResult->blPluginError = 1;
    return 0;
}
