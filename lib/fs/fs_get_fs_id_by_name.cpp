/*
 * Finds a file system's code by comparing names exactly, case included; a null or unknown name is
 * logged and gives FS_TYPE_UNKNOWN.
 */
#include <syslog.h>

#include <cstring>

#include "fs/fs_internal.h"

int TARVFSGetFSIdByName(const char *szName)
{
    for (int code = 0; szName != nullptr && code < FS_TYPE_COUNT; ++code)
        if (strcmp(szName, tarv::fs::TypeName(code)) == 0)
            return code;
    syslog(LOG_ERR, "%s:%d %s is not valid file system name.", __FILE_NAME__, __LINE__,
           szName != nullptr ? szName : "(null)");
    return FS_TYPE_UNKNOWN;
}
