#include <fcntl.h>

#include <cerrno>

#include "common/log.h"
#include "ea_internal.h"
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
    // The side file lies in a folder users write, and the caller may write it: it is
    // reached as the streams are, never through a link and never held by a FIFO.
    const int fd = tarv::OrOutOfMemory(-1, [&] { return EAOpenNoFollow(adPath, openFlags & ~O_CREAT); });
    if (fd < 0 && errno == ENOENT) {
        TLIBC_ERR_SET(TLIB_ERR_NO_SUCH_FILE);
        errno = ENOENT;
    }
    return fd;
}
