#include <syslog.h>

#include "common/log.h"
#include "ebox_internal.h"

int TARVEBoxHostInfoDeviceUniqueGet(EBOX_HANDLE *h, char *szBuf)
{
    if (h == nullptr || szBuf == nullptr)
        return 0;
    // The caller's buffer holds at least 32 bytes; a longer value is not read.
    if (!EBoxInfoKeyGet("Unique", h->szInfoPath, szBuf, kEBoxIdBufSize)) {
        TARV_LOG(LOG_ERR, "Failed to get Unique of host %u",
                 static_cast<unsigned>(h->hostNo));
        return 0;
    }
    return 1;
}
