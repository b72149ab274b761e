/*
 * Reads sata_host, the first key TARVEBoxHostInfoMerge joins members by.
 */
#include "ebox_internal.h"

int EBoxHostSataHostGet(EBOX_HANDLE *h, char *szBuf, int cbBuf)
{
    return h != nullptr && EBoxInfoKeyGet("sata_host", h->szInfoPath, szBuf, cbBuf);
}
