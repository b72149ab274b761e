/*
 * Reads the workgroup key of the Samba configuration into the caller's buffer, which is cleared
 * first and holds an empty string again after a failed lookup.
 */
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/wins.h"

int TARVWinWorkgroupGet(char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    if (TLIBCFileGetKeyValue(TARV_WIN_SMB_CONF, "workgroup", szBuf, cbBuf, 0) < 0) {
        szBuf[0] = '\0';
        TARV_LOG(LOG_ERR, "Failed to get workgroup information.");
        return -1;
    }
    return 0;
}
