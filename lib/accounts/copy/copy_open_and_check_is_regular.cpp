/*
 * Opens a path and returns the descriptor only for a regular file, with its metadata in the
 * caller's struct. The type is read from the open descriptor, so it describes the very file
 * returned, even if the name changes meanwhile.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/fd.h"
#include "common/log.h"
#include "copy_internal.h"
#include "tarv/copy.h"
#include "tarv/error.h"
#include "tarv/file_stat.h"

int TARVCopyOpenAndCheckIsRegular(const char *szPath, int flags, mode_t mode, struct stat *pStat, TARVSTAT *pTarvStat)
{
    return CopyOpenAtAndCheckIsRegular(AT_FDCWD, szPath, flags, mode, pStat, pTarvStat);
}

int CopyOpenAtAndCheckIsRegular(int dirFd, const char *szPath, int flags, mode_t mode, struct stat *pStat,
                                TARVSTAT *pTarvStat)
{
    if (szPath == nullptr || (pStat == nullptr && pTarvStat == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Without O_NONBLOCK a FIFO (or a device) would hold the open for ever.
    tarv::UniqueFd fd(openat(dirFd, szPath, flags | O_NONBLOCK | O_CLOEXEC, mode));
    if (!fd) {
        // Kept across the error call so that the caller sees the errno of openat.
        const int err = errno;
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        errno = err;
        return -1;
    }
    mode_t type = 0;
    // With both structs given, only pStat is filled.
    if (pStat != nullptr) {
        if (fstat(fd.get(), pStat) != 0) {
            TARV_LOG(LOG_ERR, "stat src: [%s] [(%d)%m]", szPath, errno);
            return -1;
        }
        type = pStat->st_mode;
    } else {
        *pTarvStat = TARVSTAT{};
        if (TLIBCFileFStat(fd.get(), TARVST_STAT_BASIC | TARVST_STAT_ATTR | TARVST_STAT_CRTIME, pTarvStat) != 0) {
            TARV_LOG(LOG_ERR, "stat src: [%s] [(%d)%m]", szPath, errno);
            return -1;
        }
        type = pTarvStat->st.st_mode;
    }
    // EINVAL marks an object that opened but is no regular file; no library error is set here.
    if (!S_ISREG(type)) {
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK was needed only for the open, so it comes off again unless the caller asked for
    // it; the other status flags stay.
    if ((flags & O_NONBLOCK) == 0) {
        const int fl = fcntl(fd.get(), F_GETFL);
        if (fl < 0 || fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return -1;
        }
    }
    // From here the caller owns the descriptor and must close it.
    return fd.release();
}
