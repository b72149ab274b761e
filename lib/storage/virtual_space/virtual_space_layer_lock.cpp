#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/log.h"
#include "tarv/virtual_space.h"
#include "virtual_space/virtual_space_internal.h"

namespace {

constexpr int kTries = 201;

// A fixed name in "/tmp": never through a planted link, never truncated, made (0600)
// only when missing.
FILE *OpenLockFile()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(VSPACE_LAYER_LOCK_FILE, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            fd = open(VSPACE_LAYER_LOCK_FILE, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            FILE *fp = fdopen(fd, "r");
            if (fp == nullptr)
                close(fd);
            return fp;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

}  // namespace

int TARVVirtualSpaceLayerLock(int mode, VSPACE_LAYER_LOCK *lock)
{
    if (lock == nullptr || (mode != VSPACE_LAYER_LOCK_SHARED && mode != VSPACE_LAYER_LOCK_EXCLUSIVE)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    FILE *fp = OpenLockFile();
    if (fp == nullptr) {
        TARV_LOG(LOG_ERR, "failed to fopen %s, errno=%m", VSPACE_LAYER_LOCK_FILE);
        return -1;
    }
    const int op = (mode == VSPACE_LAYER_LOCK_SHARED ? LOCK_SH : LOCK_EX) | LOCK_NB;
    for (int i = 0; i < kTries; ++i) {
        if (flock(fileno(fp), op) == 0) {
            lock->fp = fp;
            return 0;
        }
        TARV_LOG(LOG_ERR, "failed to lock %s, errno=%m", VSPACE_LAYER_LOCK_FILE);
        if (i + 1 < kTries)
            tarv::vspace::LockPauseRun();
    }
    fclose(fp);
    return -1;
}

void TARVVirtualSpaceLayerUnlock(VSPACE_LAYER_LOCK *lock)
{
    if (lock == nullptr || lock->fp == nullptr)
        return;
    if (flock(fileno(lock->fp), LOCK_UN) != 0)
        TARV_LOG(LOG_ERR, "failed to unlock, errno=%m");
    fclose(lock->fp);
    lock->fp = nullptr;
}
