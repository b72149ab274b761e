/*
 * Reads the size of a block device in 512-byte sectors. It returns 1 with the size, 0 when the
 * node has no device behind it (ENXIO), and -1 on other failures.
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

int TARVDiskSizeGet(const char *szDevPath, unsigned long long *pullSectors)
{
    if (szDevPath == nullptr || pullSectors == nullptr) {
        TARV_LOG(LOG_ERR, "bad paramters");
        return -1;
    }
    tarv::UniqueFd fd(open(szDevPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENXIO)
            return 0;
        TARV_LOG(LOG_ERR, "Failed to open %s, errno=%m", szDevPath);
        return -1;
    }
    // The kernel answers in bytes; shifting by 9 turns 1048576 bytes into 2048 sectors.
    uint64_t bytes = 0;
    if (ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0) {
        TARV_LOG(LOG_ERR, "Failed to ioctl %s, errno=%m", szDevPath);
        return -1;
    }
    *pullSectors = bytes >> 9;
    return 1;
}
