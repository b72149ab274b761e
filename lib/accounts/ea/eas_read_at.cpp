/*
 * Reads exactly len bytes at offset, going on after short reads and signals; pread leaves the file
 * position alone.
 */
#include <errno.h>
#include <unistd.h>

#include "ea/ea_internal.h"

bool EasReadAt(int fd, void *buf, size_t len, uint64_t offset)
{
    auto *p = static_cast<unsigned char *>(buf);
    size_t done = 0;
    while (done < len) {
        const ssize_t n = pread(fd, p + done, len - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file before len bytes counts as failure.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
