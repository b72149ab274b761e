#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "file/walk.h"
#include "tarv/ea.h"
#include "tarv/platform.h"

int EAFileChangeMark(const char *szPath)
{
    if (szPath == nullptr)
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        // The mark goes onto a file in a folder users write: the file is reached from its
        // folder without a link on the way, never opened through one, and only a regular
        // file or a folder (a FIFO would block, a device would be opened by root), checked
        // again on the descriptor in case the name was swapped.
        std::string name;
        tarv::UniqueFd dir(tarv::file::OpenParentNoFollow(szPath, &name));
        struct stat st{};
        if (!dir || fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
            return -1;
        tarv::UniqueFd fd(openat(dir.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
            return -1;
        return TARVPlatformGet()->fileDosAttrFcntl(fd.get(), TARV_EA_FCNTL_ARCHIVE, 0);
    });
}
