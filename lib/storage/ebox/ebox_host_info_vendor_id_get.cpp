/*
 * Reads the host's vendor id into a buffer of any positive size.
 */
#include "ebox_internal.h"

int TARVEBoxHostInfoVendorIdGet(EBOX_HANDLE *h, char *szBuf, int cbBuf)
{
    return h != nullptr && cbBuf > 0 && EBoxInfoKeyGet("vendorid", h->szInfoPath, szBuf, cbBuf);
}
