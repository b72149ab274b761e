/*
 * Writes a whole buffer, continuing after short writes and interruptions; on false, part of it may
 * already be written.
 */
#include <cerrno>

#include "common/fd.h"

namespace tarv {

bool WriteAll(int fd, const void *buf, std::size_t len)
{
    const char *p = static_cast<const char *>(buf);
    while (len > 0) {
        ssize_t n = ::write(fd, p, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // If 100 bytes are asked for and 60 written, the next round writes the last 40.
        p += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace tarv
