#include <fcntl.h>

#include <cerrno>

#include "platform_internal.h"

namespace tarv {

int PlatformFileDosAttrFcntl(int fd, int command, long arg) { return fcntl(fd, command, arg); }

// The number is free on a stock x86_64 kernel but may be taken by a later one: it is never
// issued blindly.
int PlatformFileDosAttrPathSet(const char *, int)
{
    errno = ENOSYS;
    return -1;
}

}  // namespace tarv
