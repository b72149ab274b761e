#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "common/error_keep.h"
#include "common/fd.h"
#include "common/guard.h"
#include "common/log.h"
#include "copy_internal.h"
#include "tarv/backup.h"
#include "tarv/copy.h"
#include "tarv/ea.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/file_stat.h"
#include "tarv/fs.h"
#include "tarv/proc.h"

namespace {

int Word(const TARVCOPYOPT *opt, int32_t TARVCOPYOPT::*field) { return opt != nullptr ? opt->*field : 0; }

int Fail(int code)
{
    if (code != 0)
        TLIBC_ERR_SET(code);
    return -1;
}

int FailAndTell(const TARVCOPYOPT *opt, const char *path, int code)
{
    Fail(code);
    if (opt != nullptr && opt->pfnError != nullptr)
        (void)opt->pfnError(path, static_cast<uint16_t>(TLIBCErrGet()));
    return -1;
}

int MediaFlag(const TARVCOPYOPT *opt) { return Word(opt, &TARVCOPYOPT::blNoMediaIndex) != 1 ? 1 : 0; }

// The move by rename: 0 moved, 1 go on with a copy, -1 failed.
int MoveByRename(const char *src, const char *dst, const TARVCOPYOPT *opt, int srcFs, int dstFs, int belowShare)
{
    if (TLIBCFileRename(src, dst) != 0) {
        const int err = errno;
        switch (err) {
        case EXDEV:
        case EBUSY:
        case ENOTEMPTY:
        case EEXIST: return 1;
        case EACCES:
        case EROFS:
        case EPERM:
        case ENOENT:
            TARV_LOG(LOG_ERR, "rename fail from(%s) to(%s) reason[(%d)%m]", src, dst, err);
            return Fail(err == ENOENT ? TLIB_ERR_NO_SUCH_FILE : TLIB_ERR_PERMISSION);
        default:
            TARV_LOG(LOG_ERR, "rename [%s] to [%s] fail reason[(%d)%m]", src, dst, err);
            return Fail(TLIB_ERR_SYSTEM);
        }
    }
    struct stat st{};
    if (stat(dst, &st) != 0) {
        TARV_LOG(LOG_ERR, "failed to get size of [%s], reason=[(%d)%m]", dst, errno);
        return -1;
    }
    if (opt != nullptr && opt->pfnProgress != nullptr)
        (void)opt->pfnProgress(static_cast<int64_t>(TARVFSGetFullDirSize(dst)), 0);
    (void)TARVEACopy(src, dst, 1, Word(opt, &TARVCOPYOPT::blOldMetaFolder), srcFs, dstFs, belowShare, MediaFlag(opt));
    return 0;
}

// Makes the target folder, or takes an existing one (never a link). 0 made, 1 existing,
// -1 failed (the error callback told).
int MakeTarget(const char *dst, mode_t mode, const TARVCOPYOPT *opt)
{
    if (mkdir(dst, mode & 07777) == 0)
        return 0;
    const int err = errno;
    if (err == EEXIST) {
        struct stat st{};
        if (lstat(dst, &st) != 0) {
            const int e = errno;
            if (e != ENOENT && e != EACCES)
                TARV_LOG(LOG_ERR, "failed to stat destination path = %s, reason=[(%d)%m]", dst, e);
            return FailAndTell(opt, dst, e == ENOENT ? TLIB_ERR_NOT_RUNNING : e == EACCES ? TLIB_ERR_PERMISSION : TLIB_ERR_STAT);
        }
        // A link standing at the folder's name would take the copy into its target.
        if (!S_ISDIR(st.st_mode))
            return FailAndTell(opt, dst, TLIB_ERR_NOT_DIR);
        return 1;
    }
    int code = TLIB_ERR_SYSTEM;
    switch (err) {
    case EACCES:
    case EPERM: code = TLIB_ERR_PERMISSION; break;
    case ENOENT: code = TLIB_ERR_NOT_RUNNING; break;
    case ENOSPC: code = TLIB_ERR_NO_SPACE; break;
    case EROFS: code = TLIB_ERR_READ_ONLY; break;
    case ENAMETOOLONG: code = TLIB_ERR_NAME_TOO_LONG; break;
    case EDQUOT: code = TLIB_ERR_QUOTA; break;
    default: TARV_LOG(LOG_ERR, "failed to mkdir path = %s, reason=[(%d)/%m]", dst, err); break;
    }
    return FailAndTell(opt, dst, code);
}

bool Skipped(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || TARVEAIsHiddenDir(name) == 1 ||
           strncmp(name, "._", 2) == 0;
}

bool Gone(const char *path)
{
    struct stat st{};
    return lstat(path, &st) != 0 && errno == ENOENT;
}

}  // namespace

int CopyDirectoryRecursive(const char *szSrc, const char *szDst, const TARVCOPYOPT *pOpt, int srcFs, int dstFs,
                           int belowShare)
{
    if (szSrc == nullptr || szDst == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const bool move = Word(pOpt, &TARVCOPYOPT::blMove) != 0;
    const bool stopAtFailure = Word(pOpt, &TARVCOPYOPT::blStopOnError) != 0;
    if (move) {
        const int moved = MoveByRename(szSrc, szDst, pOpt, srcFs, dstFs, belowShare);
        if (moved <= 0)
            return moved;
    }

    tarv::DirPtr dir(opendir(szSrc));
    if (!dir) {
        const int err = errno;
        if (err != EACCES && err != ENOENT)
            TARV_LOG(LOG_ERR, "failed to opendir: source dir name = %s, reason=[(%d)%m]", szSrc, err);
        return FailAndTell(pOpt, szSrc,
                           err == EACCES ? TLIB_ERR_PERMISSION : err == ENOENT ? TLIB_ERR_NO_SUCH_FILE : TLIB_ERR_SYSTEM);
    }
    std::string dst(szDst);
    if (dstFs == FS_TYPE_VFAT) {
        char fat[4096];
        if (TARVCopyStrReplaceFatReservedChar(szDst, fat, sizeof fat) != 0) {
            TARV_LOG(LOG_ERR, "failed to replace FAT filename=[%s], reason=[0x%04X]", szDst, TLIBCErrGet());
            return Fail(TLIB_ERR_SYSTEM);
        }
        dst = fat;
    }
    TARVSTAT srcSt{};
    if (TLIBCFileStat(szSrc, TARVST_STAT_BASIC | TARVST_STAT_CRTIME, &srcSt) != 0) {
        const int err = errno;
        TARV_LOG(LOG_ERR, "TLIBCFileStat: (%s), %s, tarverr=%x.", szSrc, strerror(err), TLIBCErrGet());
        return Fail(err == EACCES ? TLIB_ERR_PERMISSION : err == ENOENT ? TLIB_ERR_NO_SUCH_FILE : TLIB_ERR_STAT);
    }
    const int made = MakeTarget(dst.c_str(), srcSt.st.st_mode, pOpt);
    if (made < 0)
        return -1;
    // An existing target folder stays, and so does the source then, unless overwriting.
    const bool keptTarget = made == 1 && Word(pOpt, &TARVCOPYOPT::existTarget) != TARV_COPY_EXIST_OVERWRITE;

    int result = 0;
    bool allGone = true;
    while (const struct dirent *e = readdir(dir.get())) {
        if (Skipped(e->d_name))
            continue;
        if (pOpt != nullptr && pOpt->pfnCancel != nullptr && pOpt->pfnCancel() != 0)
            return 0;
        char srcEntry[4096], dstEntry[4096];
        const int ns = snprintf(srcEntry, sizeof srcEntry, "%s/%s", szSrc, e->d_name);
        const int nd = snprintf(dstEntry, sizeof dstEntry, "%s/%s", dst.c_str(), e->d_name);
        // A cut path can name another existing file, which the copy would overwrite.
        if (ns < 0 || nd < 0 || ns >= static_cast<int>(sizeof srcEntry) || nd >= static_cast<int>(sizeof dstEntry)) {
            TARV_LOG(LOG_ERR, "path too long: [%s/%s]", szSrc, e->d_name);
            TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
            allGone = false;
            if (stopAtFailure) {
                result = -1;
                break;
            }
            continue;
        }
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            TARVSTAT st{};
            if (TLIBCFileLStat(srcEntry, TARVST_STAT_BASIC, &st) != 0) {
                const int err = errno;
                if (err != EACCES && err != ENOENT)
                    TARV_LOG(LOG_ERR, "failed to stat destination path = %s, reason=[(%d)%m]", dst.c_str(), err);
                Fail(err == EACCES ? TLIB_ERR_PERMISSION : err == ENOENT ? TLIB_ERR_NO_SUCH_FILE : TLIB_ERR_SYSTEM);
                allGone = false;
                if (stopAtFailure) {
                    result = -1;
                    break;
                }
                continue;
            }
            type = S_ISREG(st.st.st_mode) ? DT_REG : S_ISDIR(st.st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        int r = 0;
        if (type == DT_REG)
            r = TARVCopyFileCopy(srcEntry, dstEntry, pOpt, dstFs, belowShare);
        else if (type == DT_DIR)
            r = CopyDirectoryRecursive(srcEntry, dstEntry, pOpt, srcFs, dstFs, belowShare);
        else {
            allGone = false;  // links, devices, FIFOs are not copied, and keep a moved source
            continue;
        }
        if (move && !Gone(srcEntry))
            allGone = false;
        if (r < 0) {
            if (stopAtFailure) {
                result = -1;
                break;
            }
            continue;
        }
        if (type == DT_DIR && Word(pOpt, &TARVCOPYOPT::blClearArchive) && TARVBackupCleanDirArchiveBit(szSrc) != 0)
            TARV_LOG(LOG_ERR, "TARVBackupCleanDirArchiveBit() failed!! szDir=[%s], tarverr=[0x%04X]", szSrc,
                     TLIBCErrGet());
    }
    if (move)
        allGone = allGone && result == 0;
    // After a failed walk the caller learns of that failure, not of the steps below.
    std::optional<tarv::ErrorKeep> keep;
    if (result < 0)
        keep.emplace();

    TARVSTAT dirSt{};
    if (TLIBCFileFStat(dirfd(dir.get()), TARVST_STAT_BASIC | TARVST_STAT_ATTR, &dirSt) != 0) {
        const int err = errno;
        TARV_LOG(LOG_ERR, "failed to stat source path = %s, reason=[(%d)%m]", szSrc, err);
        return Fail(err == EACCES ? TLIB_ERR_PERMISSION : err == ENOENT ? TLIB_ERR_NO_SUCH_FILE : TLIB_ERR_STAT);
    }
    tarv::UniqueFd out(open(dst.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!out) {
        const int err = errno;
        if (err != EACCES && err != ENOENT)
            TARV_LOG(LOG_ERR, "failed to open dest path = %s, reason=[(%d)%m]", dst.c_str(), err);
        return Fail(err == EACCES ? TLIB_ERR_PERMISSION : err == ENOENT ? TLIB_ERR_NOT_RUNNING : TLIB_ERR_SYSTEM);
    }
    CopyDosAttributes(out.get(), dst.c_str(), dirSt.attr, LOG_ERR);
    if (Word(pOpt, &TARVCOPYOPT::blCopyAcl) && TLIBCExec(TARV_COPY_ACL_TOOL, "-copy", szSrc, dst.c_str(), nullptr) < 0)
        TARV_LOG(LOG_ERR, "Failed to copy ACL from [%s] to [%s]", szSrc, dst.c_str());
    (void)TARVEACopy(szSrc, dst.c_str(), move ? 1 : 0, Word(pOpt, &TARVCOPYOPT::blOldMetaFolder), srcFs, dstFs,
                     belowShare, MediaFlag(pOpt));
    uid_t uid = 0;
    gid_t gid = 0;
    if (dstFs != FS_TYPE_VFAT && CopyOwnerOf(pOpt, dirSt.st, &uid, &gid) && fchown(out.get(), uid, gid) != 0)
        TARV_LOG(LOG_ERR, "failed to fchown destination to uid=%u, gid=%u, errno=%d/%m", uid, gid, errno);
    const TLIBFILETIMES times{srcSt.st.st_atim, srcSt.st.st_mtim, srcSt.crtime};
    if (TLIBCFileUTime(dst.c_str(), TLIB_UTIME_TIMES | TLIB_UTIME_CRTIME | TLIB_UTIME_NOFOLLOW, &times) != 0)
        TARV_LOG(LOG_ERR, "TLIBCFileUTime(%s) (errno:%d %m)", dst.c_str(), errno);

    // Every source entry gone: the folder's own metadata and the folder go too. An entry
    // that stayed keeps both, and "@eaDir" still holds its metadata.
    if (move && result == 0 && allGone && !keptTarget) {
        char eaDir[4096];
        const int n = snprintf(eaDir, sizeof eaDir, "%s/@eaDir", szSrc);
        if (n > 0 && n < static_cast<int>(sizeof eaDir))
            (void)TLIBCExec("/bin/rm", "-rf", eaDir, nullptr, nullptr);
        if (remove(szSrc) != 0 && errno != ENOENT && errno != EBUSY)
            TARV_LOG(LOG_ERR, "failed to remove(%s), reason=[(%d)%m]", szSrc, errno);
    }
    return result;
}
