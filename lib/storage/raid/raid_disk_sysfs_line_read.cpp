/*
 * Reads the first line of a small text file into the caller's buffer and keeps its line end.
 */
#include <syslog.h>

#include <cstdio>

#include "common/guard.h"
#include "common/log.h"
#include "raid_internal.h"
#include "tarv/error.h"

int RaidDiskSysfsLineRead(const char *szPath, char *szBuf, int cbBuf)
{
    if (szPath == nullptr || szBuf == nullptr || cbBuf <= 0) {
        TARV_LOG(LOG_DEBUG, "parameter error");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::FilePtr fp(fopen(szPath, "re"));
    if (!fp) {
        TARV_LOG(LOG_DEBUG, "Failed to fopen %s, errno=%m", szPath);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    // fgets stores at most cbBuf - 1 characters, so a longer line is cut; an empty file gives null
    // and counts as a read error.
    if (fgets(szBuf, cbBuf, fp.get()) == nullptr) {
        TARV_LOG(LOG_DEBUG, "Failed to fgets %s, errno=%m", szPath);
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    return 0;
}
