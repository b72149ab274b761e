/*
 * Fetches the kernel's array data through an open md device; ENODEV, the answer for a device with
 * no running array, becomes TLIB_ERR_NOT_RUNNING and is not logged, because callers test for it.
 */
#include <syslog.h>

#include <cerrno>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/platform.h"
#include "tarv/raid.h"

int TARVRaidIoctlInfo(int fd, mdu_array_info_t *pArrayInfo)
{
    if (pArrayInfo == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (TARVPlatformGet()->mdArrayInfo(fd, pArrayInfo) == 0)
        return 0;
    if (errno == ENODEV) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
        return -1;
    }
    TARV_LOG(LOG_DEBUG, "Failed to ioctl for raid status, errno=%m");
    TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
    return -1;
}
