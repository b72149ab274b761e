/*
 * Derives the folder of the encrypted data from the share path by putting "@" on both sides of the
 * last part: "/volume1/photos" gives "/volume1/@photos@". A path already in the request is kept.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareEncryptionPathGet(TARVSHAREENCINFO *pRequest)
{
    if (pRequest == nullptr || pRequest->pShare == nullptr || pRequest->pShare->szPath == nullptr)
        return -1;
    if (pRequest->szEncPath[0] != '\0')
        return 0;
    const char *path = pRequest->pShare->szPath;
    const char *slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        TARV_LOG(LOG_ERR, "[%s] path error", path);
        return -1;
    }
    const int n = std::snprintf(pRequest->szEncPath, sizeof pRequest->szEncPath, "%.*s/@%s@",
                                static_cast<int>(slash - path), path, slash + 1);
    if (n < 0 || static_cast<size_t>(n) >= sizeof pRequest->szEncPath) {
        // snprintf has left a cut-off path here; unless emptied, the next call would take it as
        // already found.
        pRequest->szEncPath[0] = '\0';
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    return 0;
}
