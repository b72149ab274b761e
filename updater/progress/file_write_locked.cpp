#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/fd.h"
#include "file/file_rewrite.h"
#include "updater/updater.h"

namespace {

constexpr int kLockRetries = 20;
constexpr useconds_t kLockPauseUs = 337;

}  // namespace

int UPDTFileWriteLocked(const char *path, const char *text, int retry)
{
    // The progress and message files live in /tmp, where anyone may put a file first: only
    // root's own regular file is written into; anything else there is replaced by a new one.
    tarv::UniqueFd fd(tarv::file::OpenOutput(path, O_RDWR, tarv::file::OutputOpen::kKeep, 0644));
    if (!fd)
        return -1;

    bool locked = flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
    for (int i = 0; !locked && retry && i < kLockRetries; ++i) {
        usleep(kLockPauseUs);
        locked = flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
    }
    if (!locked)
        return -2;

    // The record must be on the file before the lock goes, so that a watcher holding a
    // shared lock never reads half of it and a full disk is reported.
    int result = 0;
    if (lseek(fd.get(), 0, SEEK_SET) != 0 || !tarv::WriteAll(fd.get(), text, strlen(text)))
        result = -3;
    flock(fd.get(), LOCK_UN);
    return result;
}
