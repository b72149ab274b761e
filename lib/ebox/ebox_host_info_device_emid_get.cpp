/*
 * Reads the EMID of a host from its information file into a buffer of at least 32 bytes; returns
 * 1, or 0 on failure.
 */
#include <syslog.h>

#include "ebox_internal.h"

int TARVEBoxHostInfoDeviceEMIDGet(EBOX_HANDLE *h, char *szBuf, int cbBuf)
{
    if (h == nullptr || szBuf == nullptr || cbBuf < 32)
        return 0;
    if (!EBoxInfoKeyGet("EMID", h->szInfoPath, szBuf, cbBuf)) {
        syslog(LOG_ERR, "%s:%d Failed to get EMID of host %u", __FILE_NAME__, __LINE__,
               static_cast<unsigned>(h->hostNo));
        return 0;
    }
    return 1;
}
