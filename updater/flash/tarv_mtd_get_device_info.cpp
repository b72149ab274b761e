/*
 * Reads an MTD device's info record through the platform's function table, logging each failure
 * and returning -1 for it.
 */
#include <errno.h>
#include <fcntl.h>
#include <syslog.h>

#include "common/fd.h"
#include "tarv/platform.h"
#include "updater/flash_patch.h"

int TARVMTDGetDeviceInfo(const char *szDevice, struct mtd_info_user *info, int size)
{
    // The size is that of the caller's buffer: one too small for the record is refused before
    // anything is written to it.
    if (szDevice == nullptr || info == nullptr || size < static_cast<int>(sizeof(struct mtd_info_user))) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        return -1;
    }
    const TARV_PLATFORM *platform = TARVPlatformGet();
    // The descriptor's owner closes it on every return below.
    tarv::UniqueFd fd(platform->mtdOpen(szDevice, O_RDONLY));
    if (!fd) {
        syslog(LOG_ERR, "%s(%d): fail to open mtd device, errno = %d", __func__, __LINE__, errno);
        return -1;
    }
    if (platform->mtdInfoGet(fd.get(), info) != 0) {
        syslog(LOG_ERR, "%s(%d): fail to get mtd size, errno = %d", __func__, __LINE__, errno);
        return -1;
    }
    return 0;
}
