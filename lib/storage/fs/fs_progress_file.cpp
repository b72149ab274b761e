/*
 * Reads the first line of a small regular file. A file that cannot be used gives -1 with errno
 * set, one that yields no bytes gives -2, and the line is changed only on success.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/fd.h"
#include "fs/fs_internal.h"

namespace tarv::fs {

int ReadProgressLine(const std::string &path, size_t max, std::string &line)
{
    // Anyone may create files in "/tmp": never through a link, never stuck on a FIFO.
    tarv::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return -1;
    struct stat st{};
    // Checked on the open descriptor, so the file examined is the one read.
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    char buf[256];
    if (max >= sizeof(buf))
        max = sizeof(buf) - 1;
    size_t n = 0;
    // One read may return less than asked for, so it goes on until max bytes or the end.
    while (n < max) {
        const ssize_t r = read(fd.get(), buf + n, max - n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -2;
        if (r == 0)
            break;
        n += static_cast<size_t>(r);
    }
    if (n == 0)
        return -2;
    size_t end = 0;
    // Without a newline, everything read is the line, cut at max bytes.
    while (end < n && buf[end] != '\n')
        ++end;
    line.assign(buf, end);
    return 0;
}

}  // namespace tarv::fs
