/*
 * Sets a file's access and modification times, its creation time, or both, as the flags ask. The
 * two steps run in that order and the first failure ends the call, with an error code derived from
 * errno and errno itself kept for the caller.
 */
#include <fcntl.h>
#include <syslog.h>

#include <cerrno>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file_stat.h"
#include "tarv/platform.h"

namespace {

// Not being allowed and the call not existing here both mean "not supported".
int CodeOf(int err)
{
    return err == EPERM || err == EACCES || err == ENOSYS ? TLIB_ERR_NOT_SUPPORTED : TLIB_ERR_FAIL;
}

}  // namespace

int TLIBCFileUTime(const char *szFilePath, int flags, const TLIBFILETIMES *pTime)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szFilePath))
        return -1;
    // A creation time has to be given, while null is allowed for the other two: utimensat takes
    // null as the current time.
    if ((flags & TLIB_UTIME_CRTIME) && !TLIBC_CHECK_ARG(((void *)0) != pTime))
        return -1;
    const TARV_PLATFORM *p = TARVPlatformGet();

    if (flags & TLIB_UTIME_TIMES) {
        struct timespec times[2];
        if (pTime != nullptr) {
            times[0] = pTime->atime;
            times[1] = pTime->mtime;
        }
        int at = (flags & TLIB_UTIME_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0;
        if (p->fileUtimensat(AT_FDCWD, szFilePath, pTime != nullptr ? times : nullptr, at) != 0) {
            int err = errno;
            TLIBC_ERR_SET(CodeOf(err));
            if (flags & TLIB_UTIME_LOG) {
                // The log's %m prints errno, which setting the error code may have changed; it is
                // restored once more below because logging may change it too.
                errno = err;
                TARV_LOG(LOG_ERR, "failed to __NR_utimensat [%s], err: %m",
                         szFilePath);
            }
            errno = err;
            return -1;
        }
    }

    // A failure here leaves the access and modification times set above in place.
    if (flags & TLIB_UTIME_CRTIME) {
        if (p->fileCrtimeSet(szFilePath, &pTime->crtime) != 0) {
            int err = errno;
            TLIBC_ERR_SET(CodeOf(err));
            if (flags & TLIB_UTIME_LOG) {
                errno = err;
                TARV_LOG(LOG_ERR, "failed to TARVUtime [%s], err: %m", szFilePath);
            }
            errno = err;
            return -1;
        }
    }
    return 0;
}
