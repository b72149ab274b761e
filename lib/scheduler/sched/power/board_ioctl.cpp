/*
 * Hands a board ioctl to the platform layer and returns its result unchanged.
 */
#include "power_internal.h"
#include "tarv/platform.h"

int tarv::sched::BoardIoctl(int fd, unsigned long request, void *arg)
{
    return TARVPlatformGet()->boardIoctl(fd, request, arg);
}
