#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/fd.h"
#include "platform_internal.h"

namespace tarv {

int PlatformBoardOpen(const char *path, int flags) { return open(path, flags | O_CLOEXEC); }

int PlatformBoardIoctl(int fd, unsigned long request, void *arg) { return ioctl(fd, request, arg); }

int PlatformDiskIoctl(int fd, unsigned long request, void *arg) { return ioctl(fd, request, arg); }

// The GPIO file is a sysfs attribute: it is never created, and each command is one write
// from its start (emptied first, for a stand-in that is a plain file). A device attribute
// is written in place, never replaced.
int PlatformEboxGpioWrite(const char *path, const char *text)
{
    if (path == nullptr || text == nullptr) {
        errno = EINVAL;
        return -1;
    }
    UniqueFd fd(open(path, O_WRONLY | O_CLOEXEC));
    if (!fd || ftruncate(fd.get(), 0) != 0)
        return -1;
    if (!WriteAll(fd.get(), text, strlen(text)))
        return -1;
    return fd.close() ? 0 : -1;
}

ssize_t PlatformEboxGpioRead(const char *path, char *buf, size_t size)
{
    if (path == nullptr || buf == nullptr || size == 0) {
        errno = EINVAL;
        return -1;
    }
    UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd)
        return -1;
    size_t got = 0;
    while (got < size - 1) {
        ssize_t n = read(fd.get(), buf + got, size - 1 - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    buf[got] = '\0';
    return static_cast<ssize_t>(got);
}

int PlatformSystemUname(struct utsname *names) { return uname(names); }

int PlatformTimeZoneSet(int minutesWest)
{
    struct timezone tz;
    tz.tz_minuteswest = minutesWest;
    tz.tz_dsttime = 0;
    return settimeofday(nullptr, &tz);
}

}  // namespace tarv
