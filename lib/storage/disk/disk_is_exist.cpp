/*
 * Tests for a disk by opening its node and asking for its size. The result is 1 when both work, 0
 * when either fails and -1 for a null path.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <syslog.h>

#include <cerrno>
#include <cstdint>

#include "common/fd.h"
#include "common/log.h"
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
        if (errno != ENXIO)
            TARV_LOG(LOG_ERR, "Failed to open %s, errno=%m", szDevPath);
        return 0;
    }
    // Only the success of the query counts; the size itself is not looked at.
    uint64_t bytes = 0;
    if (ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0) {
        TARV_LOG(LOG_ERR, "Failed to ioctl %s, errno=%m", szDevPath);
        return 0;
    }
    return 1;
}
