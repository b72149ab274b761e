#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/fd.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "tarv/virtual_space.h"
#include "virtual_space/virtual_space_internal.h"

namespace {

constexpr int kTries = 201;

// A fixed name in "/tmp": opened as every output name there is, so that neither a planted
// FIFO (which would hold every layer operation) nor a file another user can swap stands in
// for root's lock.
FILE *OpenLockFile()
{
    tarv::UniqueFd fd(tarv::file::OpenOutput(VSPACE_LAYER_LOCK_FILE, O_WRONLY, tarv::file::OutputOpen::kTruncate, 0600));
    FILE *fp = fd ? fdopen(fd.get(), "w") : nullptr;
    if (fp != nullptr)
        fd.release();
    return fp;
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
