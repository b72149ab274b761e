/*
 * Waits a limited time for an flock by trying it without blocking and pausing in between. The
 * first try comes before the clock is looked at, so a zero limit still gets one. Running out of
 * time is reported as EWOULDBLOCK.
 */
#include <sys/file.h>

#include <algorithm>
#include <cerrno>

#include "file/lock_within.h"
#include "platform/pause.h"

namespace tarv::file {

int LockWithin(int fd, int op, std::chrono::milliseconds limit)
{
    // The step of the library's named file locks.
    constexpr std::chrono::milliseconds kStep(50);
    const std::chrono::nanoseconds deadline = tarv::MonotonicNow() + limit;
    for (;;) {
        if (flock(fd, (op & (LOCK_SH | LOCK_EX)) | LOCK_NB) == 0)
            return 0;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return -1;
        const std::chrono::nanoseconds left = deadline - tarv::MonotonicNow();
        if (left <= std::chrono::nanoseconds::zero()) {
            errno = EWOULDBLOCK;
            return -1;
        }
        // With 20 ms left the pause is 20 ms, not 50, and one last try follows. Rounding up keeps
        // a tiny remainder from becoming a pause of zero.
        tarv::Pause(std::min<std::chrono::microseconds>(
            kStep, std::chrono::ceil<std::chrono::microseconds>(left)));
    }
}

}  // namespace tarv::file
