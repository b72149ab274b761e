#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/log.h"
#include "ea_internal.h"

namespace {

// chmod of the very file a descriptor opened with O_PATH holds.
int ChmodHeld(int fd, mode_t mode)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return chmod(self.c_str(), mode);
}

}  // namespace

int EaForkAccess::Open(const char *path)
{
    path_ = path;
    fd_ = open(path, O_PATH | O_CLOEXEC);
    if (fd_ < 0)
        return -1;
    return fstat(fd_, &st_);
}

void EaForkAccess::Grant()
{
    if (fd_ < 0 || (st_.st_mode & S_IXUSR) != 0)
        return;
    root_.emplace();
    if (!root_->ok())
        TARV_LOG(LOG_ERR, "Fail to seteuid(0). %m");
    if (ChmodHeld(fd_, (st_.st_mode & 07777) | S_IXUSR) != 0) {
        TARV_LOG(LOG_ERR, "Fail to chmod. %m");
        return;
    }
    changed_ = true;
}

EaForkAccess::~EaForkAccess()
{
    const int saved = errno;
    if (changed_ && ChmodHeld(fd_, st_.st_mode & 07777) != 0)
        TARV_LOG(LOG_ERR, "Fail to chmod. %m");
    if (fd_ >= 0)
        close(fd_);
    root_.reset();
    errno = saved;
}
