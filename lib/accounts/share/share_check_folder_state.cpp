/*
 * Returns 1 for a directory, 0 for another file type or a missing path, and -1 for "/", a relative
 * path or another stat error.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareCheckFolderState(const char *szPath)
{
    if (szPath == nullptr || strlen(szPath) <= 1 || szPath[0] != '/') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    struct stat st;
    if (stat(szPath, &st) == 0)
        return S_ISDIR(st.st_mode) ? 1 : 0;
    return errno == ENOENT ? 0 : -1;
}
