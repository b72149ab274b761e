/*
 * Reads the size of a block device through a read-only descriptor that closes itself on return,
 * and writes the caller's value only on success.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include "common/fd.h"
#include "common/log.h"
#include "tarv/space.h"

int TARVSpaceDeviceSizeGet(const char *devicePath, uint64_t *size)
{
    if (devicePath == nullptr || size == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::UniqueFd fd(open(devicePath, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    uint64_t bytes = 0;
    // BLKGETSIZE64 reports bytes, not 512-byte sectors, so the result needs no scaling.
    if (ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0) {
        TARV_LOG(LOG_ERR, "Failed to get size of device : %s , errno = %m", devicePath);
        return -1;
    }
    *size = bytes;
    return 0;
}
