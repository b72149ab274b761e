/*
 * Copies the last component of a path into the caller's buffer, failing instead of cutting it
 * short.
 */
#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/share.h"

int ShareMoveBaseNameGet(const char *szPath, char *szBuf, int cbBuf)
{
    if (szPath == nullptr || szBuf == nullptr || cbBuf <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *slash = strrchr(szPath, '/');
    if (slash == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters: %s", szPath);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // "/volume1/photo" gives "photo", which needs 6 bytes with its terminator.
    const size_t len = strlen(slash + 1);
    if (len + 1 > static_cast<size_t>(cbBuf)) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    memcpy(szBuf, slash + 1, len + 1);
    return 0;
}
