#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "file/walk.h"
#include "tarv/error.h"
#include "tarv/platform.h"

namespace tarv::file {

int FileUTimeFd(int fd, int flags, const TLIBFILETIMES *pTime)
{
    if (fd < 0 || ((flags & TLIB_UTIME_CRTIME) && pTime == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        errno = EINVAL;
        return -1;
    }
    const TARV_PLATFORM *p = TARVPlatformGet();
    // Not being allowed and the call not existing here both mean "not supported".
    const auto fail = [](int err) {
        TLIBC_ERR_SET(err == EPERM || err == EACCES || err == ENOSYS ? TLIB_ERR_NOT_SUPPORTED : TLIB_ERR_FAIL);
        errno = err;
        return -1;
    };
    if (flags & TLIB_UTIME_TIMES) {
        struct timespec times[2];
        if (pTime != nullptr) {
            times[0] = pTime->atime;
            times[1] = pTime->mtime;
        }
        if (p->fileUtimensat(fd, nullptr, pTime != nullptr ? times : nullptr, 0) != 0)
            return fail(errno);
    }
    if (flags & TLIB_UTIME_CRTIME) {
        // The platform's call takes a path: this one names the open file itself.
        char self[32];
        snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        if (p->fileCrtimeSet(self, &pTime->crtime) != 0)
            return fail(errno);
    }
    return 0;
}

}  // namespace tarv::file
