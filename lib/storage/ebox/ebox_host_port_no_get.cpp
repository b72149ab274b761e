/*
 * Reads port_no, the second key TARVEBoxHostInfoMerge joins members by.
 */
#include "ebox_internal.h"

int EBoxHostPortNoGet(EBOX_HANDLE *h, char *szBuf, int cbBuf)
{
    return h != nullptr && EBoxInfoKeyGet("port_no", h->szInfoPath, szBuf, cbBuf);
}
