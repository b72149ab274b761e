/*
 * Reads the host's comma-separated device list, refusing buffers under 128 bytes.
 */
#include "ebox_internal.h"

int TARVEBoxHostInfoDeviceListGet(EBOX_HANDLE *h, char *szBuf, int cbBuf)
{
    return h != nullptr && cbBuf >= 128 && EBoxInfoKeyGet("tarv_device_list", h->szInfoPath, szBuf, cbBuf);
}
