/*
 * Turns a file system name into its mask bit: "ext3" has code 2 and gives 4. An unknown or null
 * name gives 0.
 */
#include <cstring>

#include "fs/fs_internal.h"

int FSTypeBitGetByName(const char *szName)
{
    for (int code = 0; szName != nullptr && code < FS_TYPE_COUNT; ++code)
        if (strcmp(szName, tarv::fs::TypeName(code)) == 0)
            return 1 << code;
    return 0;
}
