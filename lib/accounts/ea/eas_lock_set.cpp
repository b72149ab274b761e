/*
 * Takes, changes or drops a record lock on a stream's file and notes the mode in lockState. It
 * never waits: a conflicting lock of another process fails the call at once and lockState keeps
 * its value.
 */
#include <fcntl.h>
#include <unistd.h>

#include "tarv/ea.h"
#include "tarv/error.h"

int TARVEASLockSet(TARVEASTREAM *pStream, int mode)
{
    if (pStream == nullptr || pStream->fd < 0 ||
        (mode != TARV_EAS_LOCK_READ && mode != TARV_EAS_LOCK_WRITE && mode != TARV_EAS_UNLOCKED)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    static_assert(F_RDLCK == TARV_EAS_LOCK_READ && F_WRLCK == TARV_EAS_LOCK_WRITE &&
                  F_UNLCK == TARV_EAS_UNLOCKED);
    struct flock64 lk = {};
    lk.l_type = static_cast<short>(mode);
    lk.l_whence = SEEK_SET;
    lk.l_start = 0;
    // Start 0 with length 0 covers the whole file, however far it grows.
    lk.l_len = 0;
    lk.l_pid = getpid();
    if (fcntl(pStream->fd, F_SETLK64, &lk) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_LOCK);
        return -1;
    }
    pStream->lockState = mode;
    return 0;
}
