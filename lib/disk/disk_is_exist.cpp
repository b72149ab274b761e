/*
 * Tells whether a block device is present by opening it and asking for its size; -1 is kept for a
 * null path, and other failures count as absent.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <syslog.h>

#include <cerrno>
#include <cstdint>

#include "common/fd.h"
#include "tarv/disk.h"
#include "tarv/error.h"

int TARVDiskIsExist(const char *szDevPath)
{
    if (szDevPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::UniqueFd fd(open(szDevPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // ENXIO means a device node with no device behind it, an ordinary answer that is not
        // logged.
        if (errno != ENXIO)
            syslog(LOG_ERR, "%s:%d Failed to open %s, errno=%m", __FILE_NAME__, __LINE__, szDevPath);
        return 0;
    }
    uint64_t bytes = 0;
    if (ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0) {
        syslog(LOG_ERR, "%s:%d Failed to ioctl %s, errno=%m", __FILE_NAME__, __LINE__, szDevPath);
        return 0;
    }
    return 1;
}
