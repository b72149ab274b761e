/*
 * Reads a directory until the first entry other than "." and "..", which makes the answer 0. A bad
 * path or one that cannot be opened also gives 0, so the error record tells the cases apart.
 */
#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "common/guard.h"
#include "tarv/error.h"
#include "tarv/service_link.h"

int TARVServiceDirIsEmpty(const char *szPath)
{
    if (szPath == nullptr || szPath[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    tarv::DirPtr dir(opendir(szPath));
    if (!dir) {
        TLIBC_ERR_SET(errno == ENOTDIR || errno == ENOENT ? TLIB_ERR_INNER_NOT_DIR : TLIB_ERR_SYSTEM);
        return 0;
    }
    while (const struct dirent *e = readdir(dir.get()))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            return 0;
    return 1;
}
