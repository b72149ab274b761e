/*
 * Asks the platform layer for an array's health word and translates it into a RAID_STATUS; only 0,
 * 1 and 2 are accepted, and another word is an error that leaves the output as it was.
 */
#include <syslog.h>

#include <cerrno>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/platform.h"
#include "tarv/raid.h"

int TARVRaidIoctlStatus(int fd, RAID_STATUS *pStatus)
{
    if (pStatus == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int word = 0;
    if (TARVPlatformGet()->mdStatus(fd, &word) != 0) {
        // errno is tested before the logging call, which could change it.
        if (errno == ENODEV) {
            TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
            return -1;
        }
        TARV_LOG(LOG_DEBUG, "Failed to ioctl for raid status, errno=%m");
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        return -1;
    }
    switch (word) {
    case 0:
        *pStatus = RAID_STATUS_NORMAL;
        return 0;
    case 1:
        *pStatus = RAID_STATUS_DEGRADED;
        return 0;
    case 2:
        *pStatus = RAID_STATUS_CRASHED;
        return 0;
    default:
        TARV_LOG(LOG_DEBUG, "unknown raid status, status=%d", word);
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        return -1;
    }
}
