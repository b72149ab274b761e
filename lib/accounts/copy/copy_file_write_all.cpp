/*
 * Repeats write from the first unwritten byte until the buffer is done, retrying interrupted
 * calls. An error gives -1 even after some bytes were written.
 */
#include <unistd.h>

#include <cerrno>

#include "copy_internal.h"

ssize_t CopyFileWriteAll(int fd, const void *buf, size_t len)
{
    const auto *p = static_cast<const char *>(buf);
    size_t done = 0;
    while (done < len) {
        const ssize_t n = write(fd, p + done, len - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}
