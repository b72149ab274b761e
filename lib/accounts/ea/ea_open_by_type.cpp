#include <fcntl.h>

#include <cerrno>

#include "tarv/ea.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"

int TARVEAOpenByType(int layout, const char *szPath, const char *szStream, int openFlags, int kind)
{
    if (kind < 0 || kind > 1) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        errno = ENOENT;
        return -1;
    }
    if (kind == 0)
        return TARVEAOpen(layout, szPath, szStream, openFlags);
    if (szPath == nullptr || szStream == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        errno = ENOENT;
        return -1;
    }
    char adPath[4096];
    if (TARVEAPathByType(layout, szPath, szStream, adPath, sizeof adPath, 1) != 0)
        return -1;
    const int fd = open(adPath, (openFlags & ~O_CREAT) | O_NOFOLLOW, 0777);
    if (fd < 0 && errno == ENOENT) {
        TLIBC_ERR_SET(TLIB_ERR_NO_SUCH_FILE);
        errno = ENOENT;
    }
    return fd;
}
