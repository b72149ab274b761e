/*
 * Tells whether an md device has a running array: 1 when the kernel returns array data, 0 when it
 * reports none, -1 when the device cannot be opened or queried.
 */
#include <syslog.h>

#include "common/fd.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/platform.h"
#include "tarv/raid.h"

int TARVRaidIsDetected(const char *szMdPath)
{
    if (szMdPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::UniqueFd fd(TARVPlatformGet()->mdOpen(szMdPath));
    if (!fd) {
        TARV_LOG(LOG_DEBUG, "Failed to open %s, errno=%m", szMdPath);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    mdu_array_info_t info{};
    if (TARVRaidIoctlInfo(fd.get(), &info) == 0)
        return 1;
    // The code tested here is the one the failed TARVRaidIoctlInfo has just set.
    if (TLIBCErrGet() == TLIB_ERR_NOT_RUNNING)
        return 0;
    TARV_LOG(LOG_DEBUG, "Failed to ioctl %s, errno=0X%X", szMdPath, TLIBCErrGet());
    return -1;
}
