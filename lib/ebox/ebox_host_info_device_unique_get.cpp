/*
 * Reads the Unique value of a host from its information file into a buffer of at least 32 bytes;
 * returns 1, or 0 on failure.
 */
#include <syslog.h>

#include "common/log.h"
#include "ebox_internal.h"

int TARVEBoxHostInfoDeviceUniqueGet(EBOX_HANDLE *h, char *szBuf, int cbBuf)
{
    if (h == nullptr || szBuf == nullptr || cbBuf < 32)
        return 0;
    if (!EBoxInfoKeyGet("Unique", h->szInfoPath, szBuf, cbBuf)) {
        TARV_LOG(LOG_ERR, "Failed to get Unique of host %u",
                 static_cast<unsigned>(h->hostNo));
        return 0;
    }
    return 1;
}
