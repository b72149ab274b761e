#include "tarv/error.h"
#include "tarv/mresult.h"

int TLIBCMResultSetCoreError(TLIBMRESULT *pMResult, unsigned int idx, int code)
{
    // The null test must come first, since the index test reads nItems through the pointer.
    if (!TLIBC_CHECK_ARG(((void *)0) != pMResult) || !TLIBC_CHECK_ARG(idx < pMResult->nItems))
        return -1;
    pMResult->coreError[idx] = code;
    return 0;
}
