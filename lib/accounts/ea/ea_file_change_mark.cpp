#include <fcntl.h>
#include <sys/stat.h>

#include "common/fd.h"
#include "tarv/ea.h"
#include "tarv/platform.h"

int EAFileChangeMark(const char *szPath)
{
    if (szPath == nullptr)
        return -1;
    // Opening a FIFO would block and a device node would be opened by root: only regular
    // files and folders, checked again on the descriptor in case the name was swapped.
    struct stat st{};
    if (lstat(szPath, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return -1;
    tarv::UniqueFd fd(open(szPath, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return -1;
    return TARVPlatformGet()->fileDosAttrFcntl(fd.get(), TARV_EA_FCNTL_ARCHIVE, 0);
}
