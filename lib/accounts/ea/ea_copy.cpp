#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/fd.h"
#include "common/log.h"
#include "ea/index_hooks.h"
#include "ea_internal.h"
#include "file/walk.h"
#include "tarv/ea.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/fs.h"

namespace {

using tarv::ea::FileIndexOp;
using tarv::ea::MediaIndexOp;

constexpr char kResource[] = "TarvResource";
constexpr char kEaStream[] = "TarvEAStream";

bool IsSideFileFs(int fs) { return fs == FS_TYPE_VFAT || fs == FS_TYPE_NTFS; }

enum class SidePair { kNone, kSideToSide, kSideToStream, kStreamToSide };

// The type of the file system holding the folder of path; the working folder for a
// path without "/". A moved source no longer exists, its folder still does.
int FolderFsType(const char *path)
{
    const std::string folder = EAParentOf(path);
    return TARVGetFSType(folder.empty() ? "." : folder.c_str(), 0);
}

// The side file of dst on a FAT or NTFS volume, named by the FAT rule.
int TargetSideFile(const char *dst, char *out, int cbOut)
{
    char ad[4096];
    if (TARVEAADPath(dst, ad, sizeof ad) != 0)
        return -1;
    if (ad[0] != '/') {
        if (snprintf(out, static_cast<size_t>(cbOut), "%s", ad) >= cbOut) {
            TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
            return -1;
        }
        return 0;
    }
    return TARVCopyStrReplaceFatReservedChar(ad, out, cbOut);
}

// A moved source's side file or stream goes, its folder reached without a link.
bool UnlinkQuietly(const char *path) { return tarv::file::UnlinkNoFollow(path) == 0 || errno == ENOENT; }

bool IsRegularEntry(int dirFd, const struct dirent *e)
{
    if (e->d_type == DT_REG)
        return true;
    if (e->d_type != DT_UNKNOWN)
        return false;
    struct stat st{};
    return fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Moves the regular file name from the folder from into to, as "mv -f" would: renamed
// within one file system, else copied and its source removed. The moved file's
// descriptor goes into *moved. False with errno set.
bool MoveEntry(int from, const char *name, int to, tarv::UniqueFd *moved)
{
    struct stat st{};
    tarv::UniqueFd held(tarv::file::OpenFileAt(from, name, O_RDONLY, 0, &st));
    if (!held)
        return false;
    if (tarv::file::MoveAt(from, name, to, name) == 0) {
        *moved = std::move(held);
        return true;
    }
    if (errno != EXDEV)
        return false;
    struct stat copied{};
    if (EACopyFileAt(from, name, to, name, moved, &copied) != 0)
        return false;
    bool removed = false;
    if (tarv::file::UnlinkSameAt(from, name, copied, &removed) != 0)
        return false;
    if (!removed) {
        errno = ESTALE;  // another file took the source's name meanwhile: it stays
        return false;
    }
    return true;
}

// Carries the files of the old per-file folder srcDir into the open folder dst: each entry
// is reached through srcDir's descriptor, written or moved into dst, and made
// world-writable on its own descriptor. 0, or -1.
int CarryOldFolder(const char *srcDir, int dst, bool move)
{
    std::string name;
    tarv::UniqueFd up(tarv::file::OpenParentNoFollow(srcDir, &name));
    tarv::UniqueFd fd(up ? tarv::file::OpenFolderAt(up.get(), name.c_str()) : -1);
    tarv::DirPtr scan = fd ? tarv::file::ScanFolder(fd.get()) : nullptr;
    if (!scan) {
        TARV_LOG(LOG_ERR, "Failed to opendir %s, reason = %s.", srcDir, strerror(errno));
        return -1;
    }
    bool allMoved = true;
    while (const struct dirent *e = readdir(scan.get())) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0 || !IsRegularEntry(fd.get(), e))
            continue;
        const std::string from = std::string(srcDir) + "/" + e->d_name;
        tarv::UniqueFd made;
        if (move) {
            if (!MoveEntry(fd.get(), e->d_name, dst, &made)) {
                // It stays, and its folder with it.
                TARV_LOG(LOG_ERR, "Failed to cp -f %s. %m", from.c_str());
                allMoved = false;
                continue;
            }
        } else if (EACopyFileAt(fd.get(), e->d_name, dst, e->d_name, &made) != 0) {
            TARV_LOG(LOG_ERR, "Failed to cp -f %s. %m", from.c_str());
            continue;
        }
        // A moved file of several links shares its inode with other names, which may be
        // anyone's: only a file of one link is made world-writable.
        struct stat st{};
        if (fstat(made.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1)
            (void)fchmod(made.get(), 0777);
    }
    scan.reset();
    fd.reset();
    if (move && allMoved && tarv::file::RemoveTreeAt(up.get(), name.c_str()) != 0)
        TARV_LOG(LOG_ERR, "Failed to rm -rf %s. %m", srcDir);
    return 0;
}

int Copy(const char *src, const char *dst, bool move, bool withOld, int srcFs, int dstFs, bool qFile, bool qMedia)
{
    if (srcFs == FS_TYPE_UNKNOWN) {
        srcFs = FolderFsType(src);
        if (srcFs < 0) {
            syslog(LOG_ERR, "%s:%d(%s) Failed to get fs type of %s.\n", __FILE_NAME__, __LINE__, "TARVEACopy", src);
            return -1;
        }
    }
    if (dstFs == FS_TYPE_UNKNOWN) {
        if (strchr(dst, '/') == nullptr) {
            syslog(LOG_ERR, "%s:%d(%s) Failed to strrchr '/' of %s, reason=%s.\n", __FILE_NAME__, __LINE__,
                   "TARVEACopy", dst, strerror(ENOENT));
            return -1;
        }
        dstFs = FolderFsType(dst);
        if (dstFs < 0) {
            syslog(LOG_ERR, "%s:%d(%s) Failed to get fs type of %s.\n", __FILE_NAME__, __LINE__, "TARVEACopy", dst);
            return -1;
        }
    }

    // A path that cannot be built: a name too long for a side file copies nothing (0).
    const auto pathFailure = [&](const char *path) {
        if (TLIBCErrGet() == TLIB_ERR_NAME_TOO_LONG) {
            TARV_LOG(LOG_ERR, "filename too long: [%s].", path);
            return 0;
        }
        TARV_LOG(LOG_ERR, "Fail to generate path.[0x%04X %s:%d]", TLIBC_ERR_ARGS);
        return -1;
    };

    const bool srcSide = IsSideFileFs(srcFs), dstSide = IsSideFileFs(dstFs);
    SidePair pair = SidePair::kNone;
    char sideSrc[4096] = "", sideDst[4096] = "";
    if (srcSide && dstSide) {
        if (TARVEAADPath(src, sideSrc, sizeof sideSrc) != 0)
            return pathFailure(src);
        if (TARVEAADPath(dst, sideDst, sizeof sideDst) != 0)
            return pathFailure(dst);
        // A source without a side file (or with something else at its name) has nothing to
        // give up.
        if (EACopyFile(sideSrc, sideDst) == 0)
            pair = SidePair::kSideToSide;
    } else if (srcSide && dstFs == FS_TYPE_EXT3) {
        char dir[4096];
        if (TARVEAADPath(src, sideSrc, sizeof sideSrc) != 0)
            return pathFailure(src);
        if (EAPath(1, dst, kResource, sideDst, sizeof sideDst) != 0)
            return pathFailure(dst);
        if (EACopyTargetDirPrepare(1, dst, dir, sizeof dir) != 0) {
            TARV_LOG(LOG_ERR, "Fail to generate path of %s.", dst);
            return -1;
        }
        const int r = EACopyAdoubleV2(sideSrc, sideDst, TARV_EA_AD_CONVERT);
        if (r < 0) {
            TARV_LOG(LOG_ERR, "Failed to copy %s to %s, reason = %d.\n", sideSrc, sideDst, r);
            return -1;
        }
        pair = SidePair::kSideToStream;
    } else if (srcFs == FS_TYPE_EXT3 && dstSide) {
        const int u = TARVEAUpgrade(src, kResource);
        if (u == TARV_EA_UPGRADE_NOTHING)
            return 0;
        if (u == TARV_EA_UPGRADE_FAILED) {
            TARV_LOG(LOG_ERR, "Fail to upgrade %s. TarvErr=[0x%04X %s:%d]", src, TLIBC_ERR_ARGS);
            return -1;
        }
        if (EAPath(1, src, kResource, sideSrc, sizeof sideSrc) != 0)
            return pathFailure(src);
        if (TargetSideFile(dst, sideDst, sizeof sideDst) != 0)
            return pathFailure(dst);
        const int r = EACopyAdoubleV2(sideSrc, sideDst, TARV_EA_AD_CONVERT_FAT);
        if (r < 0) {
            TARV_LOG(LOG_ERR, "Failed to copy %s to %s, reason = %d.", sideSrc, sideDst, r);
            return -1;
        }
        pair = SidePair::kStreamToSide;
    } else if (!srcSide && !dstSide) {
        withOld = true;
    }

    const int byType = EACopyByFSType(src, dst, move, srcFs, dstFs);

    char oldSrc[4096] = "";
    const bool haveOldSrc = TARVEADirPath(0, src, oldSrc, sizeof oldSrc) == 0;
    if (move) {
        if (srcFs == FS_TYPE_EXT3 && dstSide) {
            const int u = TARVEAUpgrade(src, kEaStream);
            char stream[4096];
            // The stream goes only once its attributes are in the side file.
            if (u != TARV_EA_UPGRADE_FAILED && u != TARV_EA_UPGRADE_NOTHING && byType == 0 &&
                EAPath(1, src, kEaStream, stream, sizeof stream) == 0 && !UnlinkQuietly(stream))
                TLIBC_ERR_SET(TLIB_ERR_EXEC);
            if (!withOld && haveOldSrc && tarv::file::RemoveTreeNoFollow(oldSrc) != 0)
                TARV_LOG(LOG_ERR, "Failed to rm -rf %s. %m", oldSrc);
        }
        const bool giveUp = pair == SidePair::kSideToSide || pair == SidePair::kStreamToSide ||
                            (pair == SidePair::kSideToStream && byType == 0);
        if (giveUp && !UnlinkQuietly(sideSrc))
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
    }

    const bool carryOld = withOld && haveOldSrc && EAIsRealDir(oldSrc);
    if (carryOld) {
        char oldDst[4096];
        tarv::UniqueFd oldDstFd = EACopyTargetDirOpen(0, dst, oldDst, sizeof oldDst);
        if (!oldDstFd) {
            if (!move)
                return -1;
            (void)tarv::file::RemoveTreeNoFollow(oldSrc);
            (void)EARemoveEmptyEADir(oldSrc);
            if (qMedia)
                (void)tarv::ea::MediaIndexAdd(dst, nullptr, MediaIndexOp::kDeleteFile);
            if (qFile)
                tarv::ea::FileIndexAdd(src, nullptr, FileIndexOp::kDeleteFile);
            return -1;
        }
        if (CarryOldFolder(oldSrc, oldDstFd.get(), move) != 0)
            return -1;
    }

    if (move) {
        // Only a source folder emptied here is tidied away: the per-file folder carried
        // above, else the resource stream given up to a side file.
        if (carryOld)
            (void)EARemoveEmptyEADir(oldSrc);
        else if (pair == SidePair::kStreamToSide)
            (void)EARemoveEmptyEADir(sideSrc);
        if (qMedia)
            (void)tarv::ea::MediaIndexAdd(dst, src, MediaIndexOp::kRenameFile);
        if (qFile) {
            tarv::ea::FileIndexAdd(src, nullptr, FileIndexOp::kDeleteDir);
            tarv::ea::FileIndexAdd(dst, nullptr, FileIndexOp::kAddDir);
        }
    } else {
        if (qMedia) {
            struct stat st{};
            const bool dir = lstat(dst, &st) == 0 && S_ISDIR(st.st_mode);
            (void)tarv::ea::MediaIndexAdd(dst, nullptr, dir ? MediaIndexOp::kAddDir : MediaIndexOp::kAddFile);
        }
        if (qFile)
            tarv::ea::FileIndexAdd(dst, nullptr, FileIndexOp::kAddFile);
    }
    (void)EAFileChangeMark(dst);
    return 0;
}

}  // namespace

int TARVEACopy(const char *szSrcPath, const char *szDstPath, int blMove, int blWithOldFolder, int srcFs, int dstFs,
               int blQueueFileIndex, int blQueueMediaIndex)
{
    if (szSrcPath == nullptr || szDstPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        return Copy(szSrcPath, szDstPath, blMove != 0, blWithOldFolder != 0, srcFs, dstFs, blQueueFileIndex != 0,
                    blQueueMediaIndex != 0);
    });
}
