#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/guard.h"
#include "common/fd.h"
#include "common/log.h"
#include "ea_internal.h"
#include "file/walk.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"

bool g_eaKeepEAStream = false;

namespace {

// Empties and removes the per-file folder name of the open "@eaDir" ea. The folder is
// opened from "@eaDir" without a link, its entries are unlinked through its own descriptor
// and it is removed from "@eaDir", so a folder replaced by a link never leads outside.
// A folder that cannot be opened (a link among them) is left alone and gives 0.
int RemovePerFileFolder(int ea, const std::string &name, const char *dir, bool *opened)
{
    tarv::UniqueFd fd(tarv::file::OpenFolderAt(ea, name.c_str()));
    tarv::DirPtr scan = fd.get() < 0 ? nullptr : tarv::file::ScanFolder(fd.get());
    if (!scan) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return 0;
    }
    *opened = true;
    while (const char *entry = EAUpgradeNextDirEntry(scan.get())) {
        if (unlinkat(fd.get(), entry, 0) != 0) {
            const std::string full = std::string(dir) + "/" + entry;
            TARV_LOG(LOG_ERR, "Fail to remove %s. %m", full.c_str());
            return -1;
        }
    }
    scan.reset();
    fd.reset();
    if (unlinkat(ea, name.c_str(), AT_REMOVEDIR) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_REMOVE);
        return -1;
    }
    return 0;
}

bool UnlinkStream(const char *path, const char *stream, std::string *removed)
{
    char p[4096];
    if (EAPath(1, path, stream, p, sizeof p) != 0)
        return false;
    *removed = p;
    return tarv::file::UnlinkNoFollow(p) == 0 || errno == ENOENT || errno == ENOTDIR;
}

}  // namespace

int EARemoveFileMeta(int kind, const char *szPath)
{
    if (szPath == nullptr || kind < 0 || kind > 1) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        char dir[4096];
        if (TARVEADirPath(kind, szPath, dir, sizeof dir) != 0)
            return -1;
        int result = 0;
        std::string inEaDir;
        // The per-file folder is reached from "@eaDir", and that from the file's folder,
        // never through a link: what is emptied and removed is inside the share.
        std::string name;
        tarv::UniqueFd ea(kind == 0 ? tarv::file::OpenParentNoFollow(dir, &name) : -1);
        // For the streams "@eaDir" being there only tells whether to look: their unlinks
        // never follow a link.
        struct stat st{};
        const bool present = kind == 0 ? ea && fstatat(ea.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                                       : lstat(dir, &st) == 0;
        if (!present) {
            inEaDir = kind == 0 ? std::string(dir) : std::string(dir) + "/x";
        } else if (kind == 0) {
            bool opened = false;
            result = RemovePerFileFolder(ea.get(), name, dir, &opened);
            if (!opened)
                return result;
            inEaDir = dir;
        } else {
            std::string removed;
            bool ok = UnlinkStream(szPath, "TarvResource", &removed);
            inEaDir = removed;
            if (!g_eaKeepEAStream) {
                ok = UnlinkStream(szPath, "TarvEAStream", &removed) && ok;
                if (inEaDir.empty())
                    inEaDir = removed;
            }
            if (!ok) {
                TLIBC_ERR_SET(TLIB_ERR_REMOVE);
                result = -1;
            }
        }
        if (!inEaDir.empty())
            (void)EARemoveEmptyEADir(inEaDir.c_str());
        return result;
    });
}
