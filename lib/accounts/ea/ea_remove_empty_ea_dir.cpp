#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/fd.h"
#include "common/log.h"
#include "ea_internal.h"
#include "file/walk.h"

namespace {
constexpr char kEaDir[] = "@eaDir";
constexpr char kCover[] = ".cover";
}  // namespace

int EARemoveEmptyEADir(const char *szPathInEADir)
{
    if (szPathInEADir == nullptr)
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        // Only the folder directly holding the path, and only when it is a metadata folder:
        // a user's folder whose name merely contains "@eaDir" is never a candidate.
        std::string path(szPathInEADir);
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const std::string folder = EAParentOf(path);
        const auto slash = folder.rfind('/');
        const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
        if (name != kEaDir)
            return -1;
        // Reached without a link on the way: the folder above is a user's.
        std::string leaf;
        tarv::UniqueFd up(tarv::file::OpenParentNoFollow(folder, &leaf));
        tarv::UniqueFd fd(up ? tarv::file::OpenFolderAt(up.get(), leaf.c_str()) : -1);
        if (fd.get() < 0) {
            if (errno == ENOENT)
                return 0;
            TARV_LOG(LOG_ERR, "Failed to opendir %s, reason=%m.\n", folder.c_str());
            return -1;
        }
        tarv::DirPtr dir = tarv::file::ScanFolder(fd.get());
        if (!dir) {
            TARV_LOG(LOG_ERR, "Failed to opendir %s, reason=%m.\n", folder.c_str());
            return -1;
        }
        bool cover = false;
        while (const char *entry = EAUpgradeNextDirEntry(dir.get())) {
            struct stat st{};
            if (strcmp(entry, kCover) != 0 || fstatat(fd.get(), entry, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(st.st_mode))
                return -1;
            cover = true;
        }
        if (cover && unlinkat(fd.get(), kCover, 0) != 0)
            return -1;
        fd.reset();
        return unlinkat(up.get(), leaf.c_str(), AT_REMOVEDIR) == 0 ? 0 : -1;
    });
}
