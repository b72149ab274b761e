#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "common/log.h"
#include "ea_internal.h"
#include "file/walk.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/fs.h"

namespace {

// The side file follows the data file; any failure only ends this step.
void MoveSideFile(const char *src, const char *dst)
{
    char srcAd[4096], dstAd[4096];
    struct stat srcSt{}, dstSt{};
    if (TARVEAADPath(src, srcAd, sizeof srcAd) != 0 || lstat(srcAd, &srcSt) != 0 ||
        TARVEAADPath(dst, dstAd, sizeof dstAd) != 0)
        return;
    if (lstat(dstAd, &dstSt) == 0 && (dstSt.st_dev != srcSt.st_dev || dstSt.st_ino != srcSt.st_ino) &&
        tarv::file::UnlinkNoFollow(dstAd) != 0)
        return;
    if (EARenameNoFollow(srcAd, dstAd) == 0)
        (void)EARenameInEADir(0, src, dst, nullptr);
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
        MoveSideFile(szSrcPath, szDstPath);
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
