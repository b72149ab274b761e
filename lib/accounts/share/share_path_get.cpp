/*
 * Looks up a share by name and copies its folder path into the caller's buffer. The record belongs
 * to this function, which frees it on each way out once the lookup was tried. A record without a
 * path counts as a failure.
 */
#include <syslog.h>

#include <cstdio>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/share.h"

int TARVSharePathGet(const char *szName, char *szBuf, int cbBuf)
{
    if (szName == nullptr || szBuf == nullptr || cbBuf <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TARVSHARE *share = nullptr;
    if (TARVShareGet(szName, &share) != 0) {
        TARVShareFree(share);
        return -1;
    }
    int rc = 0;
    if (share->szPath == nullptr || share->szPath[0] == '\0') {
        TARV_LOG(LOG_ERR, "Cannot get the path of %s.", szName);
        rc = -1;
    } else if (snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", share->szPath) >= cbBuf) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);  // a cut path would name another folder
        rc = -1;
    }
    TARVShareFree(share);
    return rc;
}
