#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/fd.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "file/stamp.h"
#include "file_lock_table.h"
#include "tarv/error.h"
#include "tarv/lock.h"

namespace {

// Creates a missing lock file (owner-only: only root takes these locks); an existing
// one is left as it is, and one that is not a regular file is refused.
int EnsureLockFile(int dirFd, const char *name)
{
    for (int tries = 0; tries < 2; ++tries) {
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(st.st_mode))
                return 0;
            TARV_LOG(LOG_ERR, "%s/%s is not a regular file",
                     tarv::filelock::kLockDir, name);
            break;
        }
        if (errno != ENOENT)
            break;
        tarv::UniqueFd fd(openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 0600));
        if (fd)
            return 0;
        if (errno != EEXIST)
            break;
    }
    TLIBC_ERR_SET(TLIB_ERR_OPEN);
    return -1;
}

// The directory as the last full check of its lock files left it. Any name made, removed or
// renamed in it changes its modification and change time, so while they stay, every lock
// file is still the regular file that check found.
thread_local tarv::file::FileStamp t_checked;

}  // namespace

int TLIBCFileLockCheckDir(void)
{
    using namespace tarv::filelock;
    // Anyone could have made "/tmp/lock" before us: only a root-owned directory that no one
    // else can write keeps the lock files what they claim to be, and anything else there is
    // moved aside for one.
    tarv::UniqueFd dir(tarv::file::TakeDirectory(kLockDir, 0755));
    struct stat st;
    if (!dir || fstat(dir.get(), &st) != 0) {
        TARV_LOG(LOG_ERR, "cannot make the lock directory %s (%s)", kLockDir, strerror(errno));
        TLIBC_ERR_SET(TLIB_ERR_LOCK_DIR);
        return -1;
    }
    if (t_checked.Unchanged(st))
        return 0;

    // The kernel stamps changes with its coarse clock: a change after this moment gets a
    // later stamp, one within its tick may not.
    const timespec start = tarv::file::FileStamp::Now();
    t_checked.Clear();
    const size_t prefix = sizeof kLockDir;  // "/tmp/lock/"
    for (const TLIBLOCKENTRY *row = g_table; row->bit != 0; ++row) {
        if (EnsureLockFile(dir.get(), row->path + prefix) != 0)
            return -1;
    }
    // The files this check made changed the directory: its stamps are taken afresh.
    if (fstat(dir.get(), &st) == 0)
        t_checked.Take(st, start);
    return 0;
}
