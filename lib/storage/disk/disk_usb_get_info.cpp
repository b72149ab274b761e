/*
 * Reads the size in MiB of a device given by its bare name, without "/dev/". The output is zeroed
 * once the arguments pass, so later failures leave 0 there.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cstdint>
#include <cstdio>

#include "common/fd.h"
#include "tarv/disk.h"
#include "tarv/error.h"

int TARVDiskUSBGetInfo(const char *szDevName, unsigned long long *pullMiB)
{
    if (szDevName == nullptr || pullMiB == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pullMiB = 0;
    char path[128];
    const int n = snprintf(path, sizeof(path), "/dev/%s", szDevName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    // The shift by 20 rounds down: 1572864 bytes, one and a half MiB, gives 1.
    uint64_t bytes = 0;
    if (!fd || ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_IO);
        return -1;
    }
    *pullMiB = bytes >> 20;
    return 0;
}
