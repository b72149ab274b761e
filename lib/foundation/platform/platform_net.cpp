/*
 * Passes a caller's interface request to ioctl, result and errno untouched.
 */
#include <sys/ioctl.h>

#include "platform_internal.h"

namespace tarv {

int PlatformNetIfIoctl(int fd, unsigned long request, void *arg)
{
    return ioctl(fd, request, arg);
}

}  // namespace tarv
