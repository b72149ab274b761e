/*
 * Reads the first line of a file into the caller's buffer, giving 0, or -1 with the error record
 * set.
 */
#include <syslog.h>

#include <cstdio>

#include "common/guard.h"
#include "raid_internal.h"
#include "tarv/error.h"

int RaidDiskSysfsLineRead(const char *szPath, char *szBuf, int cbBuf)
{
    if (szPath == nullptr || szBuf == nullptr || cbBuf <= 0) {
        syslog(LOG_DEBUG, "%s:%d parameter error", __FILE_NAME__, __LINE__);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::FilePtr fp(fopen(szPath, "re"));
    if (!fp) {
        syslog(LOG_DEBUG, "%s:%d Failed to fopen %s, errno=%m", __FILE_NAME__, __LINE__, szPath);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    // At most cbBuf - 1 characters are stored, with the newline if it fits; an empty file counts
    // as a read error.
    if (fgets(szBuf, cbBuf, fp.get()) == nullptr) {
        syslog(LOG_DEBUG, "%s:%d Failed to fgets %s, errno=%m", __FILE_NAME__, __LINE__, szPath);
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    return 0;
}
