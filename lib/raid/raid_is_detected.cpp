/*
 * Asks the md driver whether an array is running: 1 when its information can be read, 0 when the
 * driver says it is not running. A null path, a device that cannot be opened or another ioctl
 * error gives -1.
 */
#include <syslog.h>

#include "common/fd.h"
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
        syslog(LOG_DEBUG, "%s:%d Failed to open %s, errno=%m", __FILE_NAME__, __LINE__, szMdPath);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    mdu_array_info_t info{};
    if (TARVRaidIoctlInfo(fd.get(), &info) == 0)
        return 1;
    if (TLIBCErrGet() == TLIB_ERR_NOT_RUNNING)
        return 0;
    syslog(LOG_DEBUG, "%s:%d Failed to ioctl %s, errno=0X%X", __FILE_NAME__, __LINE__, szMdPath, TLIBCErrGet());
    return -1;
}
