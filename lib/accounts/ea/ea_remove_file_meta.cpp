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

// Empties and removes the per-file folder. Its entries are unlinked through a descriptor
// of the folder itself, so a folder replaced by a link never leads outside.
// A folder that cannot be opened (a link among them) is left alone and gives 0.
int RemovePerFileFolder(const char *dir, bool *opened)
{
    tarv::UniqueFd fd(open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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
    if (remove(dir) != 0) {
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
        struct stat st{};
        if (lstat(dir, &st) != 0) {
            inEaDir = kind == 0 ? std::string(dir) : std::string(dir) + "/x";
        } else if (kind == 0) {
            bool opened = false;
            result = RemovePerFileFolder(dir, &opened);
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
