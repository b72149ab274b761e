// Bounded chunk reads of the copy and the compare.
#ifndef UPDATER_FLASH_FLASH_FILE_IO_H
#define UPDATER_FLASH_FLASH_FILE_IO_H

#include <errno.h>
#include <unistd.h>

#include <cstddef>

namespace updt::flash {

// Reads up to len bytes, retrying short reads until end of file: the count, or -1.
inline ssize_t ReadUpTo(int fd, unsigned char *buf, size_t len)
{
    size_t got = 0;
    while (got < len) {
        const ssize_t n = read(fd, buf + got, len - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace updt::flash

#endif
