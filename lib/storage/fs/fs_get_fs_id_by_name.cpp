/*
 * Turns a file-system name into its code by trying the codes in order; the match is
 * case-sensitive.
 */
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "fs/fs_internal.h"

int TARVFSGetFSIdByName(const char *szName)
{
    // FS_TYPE_COUNT must stay within the codes TypeName knows, because strcmp cannot take its
    // NULL.
    for (int code = 0; szName != nullptr && code < FS_TYPE_COUNT; ++code)
        if (strcmp(szName, tarv::fs::TypeName(code)) == 0)
            return code;
    TARV_LOG(LOG_ERR, "%s is not valid file system name.",
             szName != nullptr ? szName : "(null)");
    return FS_TYPE_UNKNOWN;
}
