/*
 * Cuts a share path down to its volume part by finding the slash that ends it, so a path with
 * nothing after the volume is refused.
 */
#include <cstring>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/share.h"

int ShareMoveVolumePathGet(const char *szPath, char *szBuf, int cbBuf)
{
    if (szPath == nullptr || szBuf == nullptr || cbBuf <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // USB models name their volumes by the port and the share: one component more.
    const int components = TLIBCConfDefaultIsYes("support_usb_volume") ? 2 : 1;
    // Steps over the leading slash: "/volume1/data" then ends at offset 8 and gives "/volume1",
    // while with two components it lacks the second slash and fails.
    const char *end = szPath[0] != '\0' ? szPath + 1 : szPath;
    for (int i = 0; i < components && end != nullptr; ++i) {
        end = strchr(i == 0 ? end : end + 1, '/');
    }
    if (end == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters: %s", szPath);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const size_t len = static_cast<size_t>(end - szPath);
    if (len + 1 > static_cast<size_t>(cbBuf)) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    memcpy(szBuf, szPath, len);
    szBuf[len] = '\0';
    return 0;
}
