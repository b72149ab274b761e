#include <fcntl.h>

#include <cerrno>

#include "ea_internal.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"

int TARVEAOpen(int layout, const char *szPath, const char *szStream, int openFlags)
{
    if (szPath == nullptr || szStream == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        errno = ENOENT;
        return -1;
    }
    char streamPath[4096];
    if (TARVEAPathByType(layout, szPath, szStream, streamPath, sizeof streamPath, 0) != 0)
        return -1;
    if (openFlags & O_CREAT) {
        char dir[4096];
        if (TARVEADirPath(layout, szPath, dir, sizeof dir) != 0 || TARVEAMkdir(layout == 0 ? 1 : 0, dir) != 0)
            return -1;
    }
    // Metadata folders are writable by everyone: a stream is never opened through a link.
    const int flags = openFlags | O_NOFOLLOW;
    if (layout == 0)
        return open(streamPath, flags, 0777);
    const int fd = open(streamPath, flags & ~O_CREAT, 0777);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    // The first open converts the file's old metadata before anything is created.
    (void)TARVEAUpgrade(szPath, szStream);
    return open(streamPath, flags, 0777);
}
