/*
 * Formats the flash device and divides it into the fixed number of partitions, using the
 * platform's own MTD functions.
 */
#include <errno.h>
#include <fcntl.h>
#include <syslog.h>

#include "common/fd.h"
#include "tarv/platform.h"
#include "updater/flash_patch.h"

// UPDTMSysRollBack passes each partition's size in units, counted in erase blocks rather than
// bytes.
int UPDTMSysFormat(const unsigned int *units, int n)
{
    if (units == nullptr || n != UPDT_MSYS_PARTITIONS) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        return -1;
    }
    const TARV_PLATFORM *platform = TARVPlatformGet();
    tarv::UniqueFd fd(platform->mtdOpen(UPDT_MSYS_DEVICE, O_RDWR));
    if (!fd) {
        syslog(LOG_ERR, "%s(%d): failed to open /dev/mtd0, errno = %d", __func__, __LINE__, errno);
        return -1;
    }
    if (platform->mtdFormat(fd.get(), UPDT_MSYS_ERASE_UNITS) != 0) {
        syslog(LOG_ERR, "%s(%d): failed to format, errno = %d", __func__, __LINE__, errno);
        return -1;
    }
    // The format before this is not undone when partitioning fails, so a result of -1 can mean
    // that the device has already been changed.
    if (platform->mtdPartition(fd.get(), units) != 0) {
        syslog(LOG_ERR, "%s(%d): failed to partition, errno = %d", __func__, __LINE__, errno);
        return -1;
    }
    return 0;
}
