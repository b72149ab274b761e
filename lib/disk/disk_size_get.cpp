/*
 * Reads a block device's size in 512-byte sectors, returning 1 on success, 0 when no device stands
 * behind the node (ENXIO) and -1 on other failures; the output is written only on success.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <syslog.h>

#include <cerrno>
#include <cstdint>

#include "common/fd.h"
#include "tarv/disk.h"

int TARVDiskSizeGet(const char *szDevPath, unsigned long long *pullSectors)
{
    if (szDevPath == nullptr || pullSectors == nullptr) {
        syslog(LOG_ERR, "%s:%d bad paramters", __FILE_NAME__, __LINE__);
        return -1;
    }
    tarv::UniqueFd fd(open(szDevPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENXIO)
            return 0;
        syslog(LOG_ERR, "%s:%d Failed to open %s, errno=%m", __FILE_NAME__, __LINE__, szDevPath);
        return -1;
    }
    // The ioctl answers in bytes, and the shift by 9 divides by 512: 1,048,576 bytes are 2,048
    // sectors.
    uint64_t bytes = 0;
    if (ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0) {
        syslog(LOG_ERR, "%s:%d Failed to ioctl %s, errno=%m", __FILE_NAME__, __LINE__, szDevPath);
        return -1;
    }
    *pullSectors = bytes >> 9;
    return 1;
}
