/*
 * Fetches an array's size in bytes through an open md device, leaving 0 in the output when the
 * query fails.
 */
#include <syslog.h>

#include <cerrno>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/platform.h"
#include "tarv/raid.h"

int TARVRaidIoctlSize(int fd, uint64_t *pullBytes)
{
    if (pullBytes == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pullBytes = 0;
    // uint64_t can be unsigned long, whose pointer does not convert to the type passed here, hence
    // the local.
    unsigned long long bytes = 0;
    if (TARVPlatformGet()->mdSize(fd, &bytes) == 0) {
        *pullBytes = bytes;
        return 0;
    }
    if (errno == ENODEV) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
        return -1;
    }
    TARV_LOG(LOG_DEBUG, "Failed to ioctl for raid status, errno=%m");
    TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
    return -1;
}
