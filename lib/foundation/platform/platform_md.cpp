// md array requests. A stock kernel without the md driver fails them (ENOENT, ENOTTY);
// the status and sync-status requests are the platform kernel's own.
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/major.h>
#include <linux/raid/md_u.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdint>

#include "platform_internal.h"

namespace tarv {

namespace {

// Encoded with their argument sizes (4 and 24 bytes), so both word sizes share them.
constexpr unsigned long kMdStatusRequest = 0x80040961UL;
constexpr unsigned long kMdSyncStatusRequest = 0x80180960UL;

}  // namespace

int PlatformMdOpen(const char *path)
{
    if (path == nullptr) {
        errno = EFAULT;
        return -1;
    }
    return open(path, O_RDONLY | O_CLOEXEC);
}

int PlatformMdArrayInfo(int fd, struct mdu_array_info_s *info) { return ioctl(fd, GET_ARRAY_INFO, info); }

int PlatformMdSize(int fd, unsigned long long *bytes)
{
    uint64_t size = 0;
    if (ioctl(fd, BLKGETSIZE64, &size) != 0)
        return -1;
    *bytes = size;
    return 0;
}

int PlatformMdStatus(int fd, int *status)
{
    int32_t word = 0;
    if (ioctl(fd, kMdStatusRequest, &word) != 0)
        return -1;
    *status = word;
    return 0;
}

int PlatformMdSyncStatus(int fd, unsigned long long sync[3])
{
    uint64_t words[3] = {0, 0, 0};
    if (ioctl(fd, kMdSyncStatusRequest, words) != 0)
        return -1;
    for (int i = 0; i < 3; ++i)
        sync[i] = words[i];
    return 0;
}

int PlatformMdDeviceNumbers(int fd, unsigned int *major, unsigned int *minor)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return -1;
    *major = ::major(st.st_rdev);
    *minor = ::minor(st.st_rdev);
    return 0;
}

}  // namespace tarv
