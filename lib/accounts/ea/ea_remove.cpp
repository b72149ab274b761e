/*
 * Removes the metadata belonging to a path, choosing the steps by file system type. An unknown
 * type is first looked up from the folder that held the path. VFAT and NTFS lose the side file,
 * HFS+ needs only the index step, and other types lose both the per-file folder and the streams.
 * Once the type is known, EAIndexStep runs even if a removal failed.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/log.h"
#include "ea_internal.h"
#include "file/walk.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/fs.h"

namespace {

// The file system of the folder that held the deleted path.
int DetectFsType(const std::string &path)
{
    std::string folder = EAParentOf(path);
    if (folder.empty()) {
        // With no folder part, the path itself is asked if it still exists, otherwise the current
        // directory stands in for its folder. The -2 sets a getcwd failure apart from an unknown
        // type.
        struct stat st{};
        if (lstat(path.c_str(), &st) == 0) {
            folder = path;
        } else {
            char cwd[4096];
            if (getcwd(cwd, sizeof cwd) == nullptr) {
                TARV_LOG(LOG_ERR, "Fail to getcwd. %m");
                return -2;
            }
            folder = cwd;
        }
    }
    return TARVGetFSType(folder.c_str(), 1);
}

int RemoveSideFile(const char *path)
{
    char ad[4096];
    // A path too long for a side file name counts as having none: the result is 0, and the
    // per-file folder step below is skipped as well.
    if (TARVEAADPath(path, ad, sizeof ad) != 0)
        return TLIBCErrGet() == TLIB_ERR_NAME_TOO_LONG ? 0 : -1;
    if (tarv::file::UnlinkNoFollow(ad) != 0 && errno != ENOENT) {
        TLIBC_ERR_SET(TLIB_ERR_REMOVE);
        return -1;
    }
    (void)EARemoveFileMeta(0, path);
    return 0;
}

}  // namespace

int TARVEARemove(const char *szPath, int fsType, const int *pIndex)
{
    if (szPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        if (fsType == FS_TYPE_UNKNOWN) {
            fsType = DetectFsType(szPath);
            if (fsType == -2)
                return -1;
            if (fsType == FS_TYPE_UNKNOWN) {
                TLIBC_ERR_SET(TLIB_ERR_EXEC);
                return -1;
            }
        }
        int result = 0;
        if (fsType == FS_TYPE_VFAT || fsType == FS_TYPE_NTFS) {
            result = RemoveSideFile(szPath);
            EAIndexStep(szPath, nullptr, pIndex);
        } else if (fsType == FS_TYPE_HFSPLUS) {
            // The file system drops native attributes with the file.
            EAIndexStep(szPath, nullptr, pIndex);
        } else {
            // Both calls are made before either result is tested, so a failure in the first does
            // not leave the streams behind.
            const int perFile = EARemoveFileMeta(0, szPath);
            const int streams = EARemoveFileMeta(1, szPath);
            result = perFile == 0 && streams == 0 ? 0 : -1;
            EAIndexStep(szPath, nullptr, pIndex);
            (void)EAFileChangeMark(szPath);
        }
        return result;
    });
}
