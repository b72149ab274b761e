#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "ea_internal.h"
#include "file/walk.h"
#include "tarv/ea.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"

namespace {

constexpr char kEaDir[] = "@eaDir";

}  // namespace

tarv::UniqueFd EACopyTargetDirOpen(int layout, const char *szDstPath, char *szOut, int cbOut)
{
    if (szDstPath == nullptr || szOut == nullptr || cbOut <= 0)
        return {};
    if (TARVEADirPath(layout, szDstPath, szOut, cbOut) != 0) {
        TARV_LOG(LOG_ERR, "Failed to get EA path of %s.\n", szDstPath);
        return {};
    }
    // The copies go into these folders as root, and the target's folder, its "@eaDir" and
    // the per-file folder are all writable by users: each is reached from the one above it
    // without a link, and what was made is used through its descriptor.
    const std::string eaDir = layout == 0 ? EAParentOf(szOut) : std::string(szOut);
    std::string name;
    tarv::UniqueFd folder(tarv::file::OpenParentNoFollow(eaDir, &name));
    if (!folder || name != kEaDir) {
        TARV_LOG(LOG_ERR, "Failed to get EA path of %s.\n", szDstPath);
        return {};
    }
    EaRootSwitch root;
    if (!root.ok()) {
        TLIBC_ERR_SET(TLIB_ERR_MKDIR);
        return {};
    }
    struct stat st{};
    if (fstatat(folder.get(), kEaDir, &st, AT_SYMLINK_NOFOLLOW) != 0 && EAMkdirAt(folder.get(), kEaDir, eaDir.c_str()) != 0)
        return {};
    tarv::UniqueFd ea(tarv::file::OpenFolderAt(folder.get(), kEaDir));
    if (!ea) {
        TARV_LOG(LOG_ERR, "Failed to get EA path of %s.\n", szDstPath);
        return {};
    }
    if (layout != 0)
        return ea;
    // The old per-file folder of the target is made anew, empty.
    const std::string perFile = std::string(szOut).substr(eaDir.size() + 1);
    if (tarv::file::RemoveTreeAt(ea.get(), perFile.c_str()) != 0) {
        TARV_LOG(LOG_ERR, "Failed to rm -rf %s.\n", szOut);
        return {};
    }
    if (EAMkdirAt(ea.get(), perFile.c_str(), szOut) != 0)
        return {};
    tarv::UniqueFd made(tarv::file::OpenFolderAt(ea.get(), perFile.c_str()));
    if (!made)
        TARV_LOG(LOG_ERR, "Failed to get EA path of %s.\n", szDstPath);
    return made;
}

int EACopyTargetDirPrepare(int layout, const char *szDstPath, char *szOut, int cbOut)
{
    return tarv::OrOutOfMemory(-1, [&] { return EACopyTargetDirOpen(layout, szDstPath, szOut, cbOut) ? 0 : -1; });
}
