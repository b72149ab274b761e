/*
 * Picks one word for a share's status and writes it whole or not at all.
 */
#include <cstdio>

#include "tarv/error.h"
#include "tarv/share.h"

int ShareStatusTextGet(uint32_t status, char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *text = "normal";
    if (ShareStatusIsNormal(status) == 0) {
        if (!(status & TARV_SHARE_STATUS_ENCRYPTED))
            text = "other";
        else
            text = (status & TARV_SHARE_STATUS_LOCKED) ? "encrypt" : "decrypt";
    }
    const int n = snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", text);
    // snprintf returns the full length without the NUL: "normal" with cbBuf 6 gives 6, a cut text,
    // so it fails.
    if (n < 0 || n >= cbBuf) {
        szBuf[0] = '\0';
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    return 0;
}
