/*
 * Copies up to llSize bytes between two open descriptors, asking for cancellation before each
 * block and reporting progress after it. Read and write failures become library error codes. The
 * descriptors stay open, and bytes already written stay in the output after a failure or a cancel.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "common/log.h"
#include "copy_internal.h"
#include "tarv/copy.h"
#include "tarv/error.h"

namespace {
constexpr size_t kBufferSize = 8u << 20;
}

int TARVCopyFileCopyFd(int fdIn, int fdOut, int64_t llSize, TARV_COPY_PROGRESS_FN pfnProgress,
                       TARV_COPY_CANCEL_FN pfnCancel)
{
    if (fdIn < 0 || fdOut < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The nothrow form turns a failed allocation into an error code instead of an exception.
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kBufferSize]);
    if (!buf) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int64_t remaining = llSize, written = 0;
    // A size of zero or less skips the loop and returns 0.
    while (remaining > 0) {
        if (pfnCancel != nullptr && pfnCancel() != 0) {
            TLIBC_ERR_SET(TLIB_ERR_CANCELLED);
            return -1;
        }
        // The last block is cut to what is left, so 20 MiB goes as 8, 8 and 4 and a longer input
        // is not read past llSize.
        const size_t want = static_cast<size_t>(std::min<int64_t>(remaining, kBufferSize));
        ssize_t got;
        do {
            got = read(fdIn, buf.get(), want);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            // Saved at once, because the logging and error calls below may change errno.
            const int err = errno;
            if (err == EBADF || err == EIO) {
                TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
            } else if (err == EFAULT) {
                TLIBC_ERR_SET(TLIB_ERR_PERMISSION);
            } else {
                TARV_LOG(LOG_ERR, "Unable to readfile, errno=%d(%s)", err, strerror(err));
                TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
            }
            return -1;
        }
        if (got == 0)
            break;  // the file ended before the announced size
        const ssize_t put = CopyFileWriteAll(fdOut, buf.get(), static_cast<size_t>(got));
        if (put < 0) {
            const int err = errno;
            if (err == EIO || err == EBADF) {
                TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
            } else if (err == EFAULT) {
                TLIBC_ERR_SET(TLIB_ERR_PERMISSION);
            } else if (err == ENOSPC) {
                TLIBC_ERR_SET(TLIB_ERR_NO_SPACE);
            } else if (err == EDQUOT) {
                TLIBC_ERR_SET(TLIB_ERR_QUOTA);
            } else {
                TARV_LOG(LOG_ERR, "Unable to writefile, errno=%d(%s)", err, strerror(err));
                TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
            }
            return -1;
        }
        // CopyFileWriteAll continues short writes itself, so a smaller count means write returned
        // 0 and left no errno to map.
        if (put != got) {
            TLIBC_ERR_SET(TLIB_ERR_COPY);
            return -1;
        }
        // Counts what was read, not what was wanted, so a short read only costs another turn.
        remaining -= got;
        written += got;
        if (pfnProgress != nullptr)
            (void)pfnProgress(got, written);
    }
    return 0;
}
