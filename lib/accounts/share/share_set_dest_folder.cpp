#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "file/walk.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace {

int MkdirFailed(const char *path, int err)
{
    TLIBC_ERR_SET(err == ENOSPC ? TLIB_ERR_NO_SPACE : TLIB_ERR_MKDIR);
    TARV_LOG(LOG_ERR, "Failed to mkdir : %s , reason=%s", path, strerror(err));
    return -1;
}

}  // namespace

int TARVShareSetDestFolder(const char *szPath, int keepExisting, int mode)
{
    if (szPath == nullptr || szPath[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        // The folder is made inside a share whose users may swap what lies on the way: it is
        // reached from its parent's descriptor, never through a link, and a link standing at
        // its own name is no folder to keep or to remove.
        std::string name;
        tarv::UniqueFd parent(tarv::file::OpenParentNoFollow(szPath, &name));
        if (!parent)
            return MkdirFailed(szPath, errno);
        struct stat st{};
        if (fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            if (keepExisting != 0)
                return 0;
            if (tarv::file::RemoveTreeAt(parent.get(), name.c_str()) != 0) {
                TLIBC_ERR_SET(TLIB_ERR_REMOVE);
                TARV_LOG(LOG_ERR, "Failed to rmdir : %s", szPath);
                return -1;
            }
        }
        if (mkdirat(parent.get(), name.c_str(), static_cast<mode_t>(mode)) != 0)
            return MkdirFailed(szPath, errno);
        // One a user put at the name after removing root's new folder is not the one made.
        tarv::UniqueFd made(tarv::file::OpenMadeFolderAt(parent.get(), name.c_str()));
        if (!made)
            return MkdirFailed(szPath, errno);
        return 0;
    });
}
