#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "ea_internal.h"
#include "file/walk.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/fs.h"

namespace {

// The side file follows the data file; any failure only ends this step. Both side files
// lie in folders users write: each is reached from its folder's descriptor, and only the
// target examined is removed to make room.
int MoveSideFile(const char *src, const char *dst)
{
    char srcAd[4096], dstAd[4096];
    if (TARVEAADPath(src, srcAd, sizeof srcAd) != 0 || TARVEAADPath(dst, dstAd, sizeof dstAd) != 0)
        return -1;
    std::string srcName, dstName;
    tarv::UniqueFd srcDir(tarv::file::OpenParentNoFollow(srcAd, &srcName));
    struct stat srcSt{}, dstSt{};
    if (!srcDir || fstatat(srcDir.get(), srcName.c_str(), &srcSt, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    tarv::UniqueFd dstDir(tarv::file::OpenParentNoFollow(dstAd, &dstName));
    if (!dstDir)
        return -1;
    if (fstatat(dstDir.get(), dstName.c_str(), &dstSt, AT_SYMLINK_NOFOLLOW) == 0 &&
        !tarv::file::SameFile(dstSt, srcSt) && tarv::file::UnlinkSameAt(dstDir.get(), dstName.c_str(), dstSt) != 0)
        return -1;
    if (tarv::file::MoveAt(srcDir.get(), srcName.c_str(), dstDir.get(), dstName.c_str()) != 0)
        return -1;
    return EARenameInEADir(0, src, dst, nullptr);
}

}  // namespace

int TARVEARename(const char *szSrcPath, const char *szDstPath, int fsType, const int *pIndex)
{
    if (szSrcPath == nullptr || szDstPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (fsType == FS_TYPE_UNKNOWN) {
        fsType = TARVGetFSType(szDstPath, 1);
        if (fsType == FS_TYPE_UNKNOWN) {
            TARV_LOG(LOG_ERR, "Fail to detect FileSystem type. Need ABSOLUTE PATH.");
            return -1;
        }
    }
    if (fsType == FS_TYPE_VFAT || fsType == FS_TYPE_NTFS) {
        (void)tarv::OrOutOfMemory(-1, [&] { return MoveSideFile(szSrcPath, szDstPath); });
        EAIndexStep(szDstPath, szSrcPath, pIndex);
        return 0;
    }
    // HFS+ included: what "@eaDir" holds follows the file; only a removal leaves HFS+ alone.
    const int result = EARenameInEADir(1, szSrcPath, szDstPath, "TarvResource") +
                       EARenameInEADir(1, szSrcPath, szDstPath, "TarvEAStream") +
                       EARenameInEADir(0, szSrcPath, szDstPath, nullptr);
    EAIndexStep(szDstPath, szSrcPath, pIndex);
    (void)EAFileChangeMark(szDstPath);
    return result;
}
