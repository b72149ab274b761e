// Raw flash requests. A kernel without the platform's flash driver has no "/dev/mtd0"
// and fails them; the layout, format and re-partition requests are the platform's own.
#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>

#include "platform_internal.h"

namespace tarv {

namespace {

constexpr unsigned long kMtdLayoutGetRequest = 0x80044D1AUL;
constexpr unsigned long kMtdFormatRequest = 0x40044D18UL;
constexpr unsigned long kMtdPartitionRequest = 0x40044D19UL;

}  // namespace

int PlatformMtdOpen(const char *path, int flags)
{
    if (path == nullptr) {
        errno = EFAULT;
        return -1;
    }
    return open(path, flags | O_CLOEXEC);
}

int PlatformMtdLayoutGet(int fd, unsigned int layout[16]) { return ioctl(fd, kMtdLayoutGetRequest, layout); }

int PlatformMtdFormat(int fd, unsigned int units)
{
    uint32_t arg = units;
    return ioctl(fd, kMtdFormatRequest, &arg);
}

int PlatformMtdPartition(int fd, const unsigned int units[8])
{
    uint32_t sizes[8];
    for (int i = 0; i < 8; ++i)
        sizes[i] = units[i];
    return ioctl(fd, kMtdPartitionRequest, sizes);
}

int PlatformMtdInfoGet(int fd, struct mtd_info_user *info) { return ioctl(fd, MEMGETINFO, info); }

}  // namespace tarv
