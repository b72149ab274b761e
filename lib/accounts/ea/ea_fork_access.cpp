/*
 * Holds one file by descriptor and lends it the owner-execute bit for the object's lifetime. Open
 * or OpenHeld must succeed before Grant, which records its change so that the destructor can undo
 * it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "ea_internal.h"
#include "file/walk.h"

namespace {

// chmod of the very file a descriptor opened with O_PATH holds.
int ChmodHeld(int fd, mode_t mode)
{
    // fchmod refuses an O_PATH descriptor, so the mode is changed through its /proc name.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return chmod(self.c_str(), mode);
}

}  // namespace

int EaForkAccess::Hold(int fd)
{
    // Stored before the checks, so the destructor closes it even when the file is refused.
    fd_ = fd;
    if (fd_ < 0 || fstat(fd_, &st_) != 0)
        return -1;
    if (S_ISLNK(st_.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    return 0;
}

int EaForkAccess::Open(const char *path)
{
    path_ = path;
    std::string name;
    tarv::UniqueFd dir(tarv::file::OpenParentNoFollow(path, &name));
    if (!dir)
        return -1;
    // O_PATH with O_NOFOLLOW holds a link itself, which Hold refuses.
    return Hold(openat(dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

int EaForkAccess::OpenHeld(int fd, const char *path)
{
    path_ = path;
    // A duplicate, so the destructor leaves the caller's own descriptor open.
    return Hold(fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

void EaForkAccess::Grant()
{
    if (fd_ < 0 || (st_.st_mode & S_IXUSR) != 0)
        return;
    // Through another link the mode would change another user's file as well.
    if (!S_ISREG(st_.st_mode) || st_.st_nlink != 1) {
        TARV_LOG(LOG_ERR, "Fail to chmod. %s", strerror(EMLINK));
        return;
    }
    root_.emplace();
    if (!root_->ok())
        TARV_LOG(LOG_ERR, "Fail to seteuid(0). %m");
    // Mode 0644 becomes 0744 here; st_ keeps the old mode for the destructor.
    if (ChmodHeld(fd_, (st_.st_mode & 07777) | S_IXUSR) != 0) {
        TARV_LOG(LOG_ERR, "Fail to chmod. %m");
        return;
    }
    changed_ = true;
}

EaForkAccess::~EaForkAccess()
{
    // The mode goes back before root is given up, since restoring it may need root.
    const int saved = errno;
    if (changed_ && ChmodHeld(fd_, st_.st_mode & 07777) != 0)
        TARV_LOG(LOG_ERR, "Fail to chmod. %m");
    if (fd_ >= 0)
        close(fd_);
    root_.reset();
    errno = saved;
}
