/*
 * Takes an exclusive flock on a fixed file, trying again at short intervals until it succeeds or
 * the wait runs out. The lock lasts as long as the descriptor in fd_ stays open.
 */
#include "libconfigupdate/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <syslog.h>
#include <time.h>

#include <cerrno>

#include "common/log.h"
#include "tarv/lock.h"

namespace {

// Beside the library's named locks, in the directory only root may write.
constexpr char kLockFile[] = "/tmp/lock/.config_upgrade";

}  // namespace

bool updt::ConfigUpgradeLock::Take(int waitSec)
{
    if (TLIBCFileLockCheckDir() != 0) {
        TARV_LOG(LOG_ERR, "Failed to check the lock directory of %s", kLockFile);
        return false;
    }
    // O_CLOEXEC keeps the descriptor out of programs started during the upgrade; one that
    // inherited it could hold the lock after this process ended.
    fd_.reset(open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!fd_) {
        TARV_LOG(LOG_ERR, "Failed to open %s [%m]", kLockFile);
        return false;
    }
    // Polled rather than blocking, so that the wait stays bounded.
    const struct timespec pause = {0, 50 * 1000 * 1000};
    // waited adds up the pauses in milliseconds. The lock is tried before the limit is checked, so
    // a waitSec of 0 still makes one attempt, and 1 makes 21.
    for (long waited = 0;; waited += 50) {
        if (flock(fd_.get(), LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            TARV_LOG(LOG_ERR, "Failed to lock %s [%m]", kLockFile);
            return false;
        }
        if (waited == 0)
            TARV_LOG(LOG_ERR, "Another configuration upgrade is running; waiting for it to end");
        if (waited >= static_cast<long>(waitSec) * 1000) {
            TARV_LOG(LOG_ERR, "Another configuration upgrade still runs after %d seconds; this one does not run",
                     waitSec);
            return false;
        }
        nanosleep(&pause, nullptr);
    }
}
