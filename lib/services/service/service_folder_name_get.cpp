/*
 * Writes the folder name that fits a setting's kind: the share name as it is, or behind an "@"
 * prefix. A share name "pgsql" gives "@database/pgsql" for the database kind and "@pgsql" for the
 * hidden one.
 */
#include <cstdio>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/service_link.h"

int TARVServiceFolderNameGet(const TARV_SERVICE_SETTING *pSetting, char *szBuf, int cbBuf)
{
    if (pSetting == nullptr || szBuf == nullptr || cbBuf <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int n = 0;
    switch (pSetting->kind) {
    case TARV_SERVICE_KIND_SHARE:
        n = snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", pSetting->szShareName);
        break;
    case TARV_SERVICE_KIND_DATABASE:
        n = snprintf(szBuf, static_cast<size_t>(cbBuf), "@%s/%s", "database", pSetting->szShareName);
        break;
    case TARV_SERVICE_KIND_HIDDEN:
        n = snprintf(szBuf, static_cast<size_t>(cbBuf), "@%s", pSetting->szShareName);
        break;
    default:
        TARV_LOG(LOG_ERR, "Unknown share type [%d]", pSetting->kind);
        return -1;
    }
    // snprintf returns the full length without the terminator, so n equal to cbBuf is already cut.
    // "@pgsql" needs 7 bytes: a buffer of 6 returns 6.
    if (n >= cbBuf) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return n;
    }
    return 0;
}
