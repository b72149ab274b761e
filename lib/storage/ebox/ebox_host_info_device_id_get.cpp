/*
 * Reads the host's device id, refusing buffers under 32 bytes.
 */
#include "ebox_internal.h"

int TARVEBoxHostInfoDeviceIdGet(EBOX_HANDLE *h, char *szBuf, int cbBuf)
{
    return h != nullptr && cbBuf >= 32 && EBoxInfoKeyGet("deviceid", h->szInfoPath, szBuf, cbBuf);
}
