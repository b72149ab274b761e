#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "backup/archive_bit.h"
#include "common/error_keep.h"
#include "common/fd.h"
#include "common/guard.h"
#include "common/log.h"
#include "copy_internal.h"
#include "file/walk.h"
#include "fs/full_dir_size.h"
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

int FailAndTell(const TARVCOPYOPT *opt, const std::string &path, int code)
{
    Fail(code);
    if (opt != nullptr && opt->pfnError != nullptr)
        (void)opt->pfnError(path.c_str(), static_cast<uint16_t>(TLIBCErrGet()));
    return -1;
}

int MediaFlag(const TARVCOPYOPT *opt) { return Word(opt, &TARVCOPYOPT::blNoMediaIndex) != 1 ? 1 : 0; }

// The two ends of one folder's copy, and the folders reached here for a caller's paths.
struct Ends {
    CopyPlace src, dst;
    tarv::UniqueFd srcUp, dstUp;
};

// The move by rename: 0 moved, 1 go on with a copy, -1 failed.
int MoveByRename(Ends &e, const TARVCOPYOPT *opt, int srcFs, int dstFs, int belowShare)
{
    int err = 0;
    if (!CopyReach(e.src, e.srcUp) || !CopyReach(e.dst, e.dstUp) ||
        tarv::file::MoveAt(e.src.dirFd, e.src.name.c_str(), e.dst.dirFd, e.dst.name.c_str()) != 0)
        err = errno;
    if (err != 0) {
        const char *src = e.src.path.c_str(), *dst = e.dst.path.c_str();
        switch (err) {
        case EXDEV:
        case EBUSY:
        case ENOTEMPTY:
        case EEXIST: return 1;
        case EACCES:
        case EROFS:
        case EPERM:
        case ENOENT:
            errno = err;
            TARV_LOG(LOG_ERR, "rename fail from(%s) to(%s) reason[(%d)%m]", src, dst, err);
            return Fail(err == ENOENT ? TLIB_ERR_NO_SUCH_FILE : TLIB_ERR_PERMISSION);
        default:
            errno = err;
            TARV_LOG(LOG_ERR, "rename [%s] to [%s] fail reason[(%d)%m]", src, dst, err);
            return Fail(TLIB_ERR_SYSTEM);
        }
    }
    struct stat st{};
    if (fstatat(e.dst.dirFd, e.dst.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        TARV_LOG(LOG_ERR, "failed to get size of [%s], reason=[(%d)%m]", e.dst.path.c_str(), errno);
        return -1;
    }
    if (opt != nullptr && opt->pfnProgress != nullptr) {
        // Counted in the folder moved, reached without a link: one swapped in at its name
        // or below it counts nothing of what it leads to.
        const tarv::UniqueFd moved(tarv::file::OpenFolderAt(e.dst.dirFd, e.dst.name.c_str(), &st));
        const uint64_t size = moved ? tarv::fs::FullDirSizeAt(moved.get(), e.dst.path.c_str()) : 0;
        (void)opt->pfnProgress(static_cast<int64_t>(size), 0);
    }
    (void)TARVEACopy(e.src.path.c_str(), e.dst.path.c_str(), 1, Word(opt, &TARVCOPYOPT::blOldMetaFolder), srcFs,
                     dstFs, belowShare, MediaFlag(opt));
    return 0;
}

// The source folder, opened from its parent without a link: a descriptor, or -1 with
// the error callback told.
int OpenSource(Ends &e, const TARVCOPYOPT *opt)
{
    int fd = -1;
    if (CopyReach(e.src, e.srcUp))
        fd = tarv::file::OpenFolderAt(e.src.dirFd, e.src.name.c_str());
    if (fd >= 0)
        return fd;
    const int err = errno;
    if (err != EACCES && err != ENOENT)
        TARV_LOG(LOG_ERR, "failed to opendir: source dir name = %s, reason=[(%d)%m]", e.src.path.c_str(), err);
    return FailAndTell(opt, e.src.path,
                       err == EACCES ? TLIB_ERR_PERMISSION : err == ENOENT ? TLIB_ERR_NO_SUCH_FILE : TLIB_ERR_SYSTEM);
}

// The target folder that stands at its name once made or found, opened without a link.
int OpenTarget(const CopyPlace &dst, const struct stat *examined)
{
    const int fd = tarv::file::OpenFolderAt(dst.dirFd, dst.name.c_str(), examined);
    if (fd >= 0)
        return fd;
    const int err = errno;
    if (err != EACCES && err != ENOENT)
        TARV_LOG(LOG_ERR, "failed to open dest path = %s, reason=[(%d)%m]", dst.path.c_str(), err);
    return Fail(err == EACCES ? TLIB_ERR_PERMISSION : err == ENOENT ? TLIB_ERR_NOT_RUNNING : TLIB_ERR_SYSTEM);
}

// Makes the target folder in its parent, or takes an existing one (never a link): its
// descriptor in *out. 0 made, 1 existing, -1 failed.
int MakeTarget(Ends &e, mode_t mode, const TARVCOPYOPT *opt, tarv::UniqueFd *out)
{
    int err = 0;
    if (!CopyReach(e.dst, e.dstUp))
        err = errno;
    else if (mkdirat(e.dst.dirFd, e.dst.name.c_str(), mode & 07777) != 0)
        err = errno;
    if (err == 0) {
        // The folder is chowned and its times set below: only the one made here.
        out->reset(tarv::file::OpenMadeFolderAt(e.dst.dirFd, e.dst.name.c_str()));
        if (!*out) {
            const int oe = errno;
            if (oe != EACCES && oe != ENOENT)
                TARV_LOG(LOG_ERR, "failed to open dest path = %s, reason=[(%d)%m]", e.dst.path.c_str(), oe);
            return Fail(oe == EACCES ? TLIB_ERR_PERMISSION : oe == ENOENT ? TLIB_ERR_NOT_RUNNING : TLIB_ERR_SYSTEM);
        }
        return 0;
    }
    const std::string &dst = e.dst.path;
    if (err == EEXIST) {
        struct stat st{};
        if (fstatat(e.dst.dirFd, e.dst.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int se = errno;
            if (se != ENOENT && se != EACCES)
                TARV_LOG(LOG_ERR, "failed to stat destination path = %s, reason=[(%d)%m]", dst.c_str(), se);
            return FailAndTell(opt, dst,
                               se == ENOENT   ? TLIB_ERR_NOT_RUNNING
                               : se == EACCES ? TLIB_ERR_PERMISSION
                                              : TLIB_ERR_STAT);
        }
        // A link standing at the folder's name would take the copy into its target.
        if (!S_ISDIR(st.st_mode))
            return FailAndTell(opt, dst, TLIB_ERR_NOT_DIR);
        out->reset(OpenTarget(e.dst, &st));
        return *out ? 1 : -1;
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
    default:
        errno = err;
        TARV_LOG(LOG_ERR, "failed to mkdir path = %s, reason=[(%d)/%m]", dst.c_str(), err);
        break;
    }
    return FailAndTell(opt, dst, code);
}

bool Skipped(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || TARVEAIsHiddenDir(name) == 1 ||
           strncmp(name, "._", 2) == 0;
}

bool Gone(int dirFd, const char *name)
{
    struct stat st{};
    return fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// The two folders of one level of the walk, held open, and what they were when opened.
// Deep levels give their parent's back while they are copied and reach them again through
// "..", checked to be the same folders: a tree of any depth is copied with a bounded number
// of descriptors, as the copy by paths copied it.
struct Level {
    tarv::UniqueFd in, out;
    struct stat inSt{}, outSt{};
};

struct Entry {
    std::string name;
    unsigned char type;
};

int CopyFolder(Ends &e, const TARVCOPYOPT *pOpt, int srcFs, int dstFs, int belowShare, Level *up, int depth)
{
    const bool move = Word(pOpt, &TARVCOPYOPT::blMove) != 0;
    const bool stopAtFailure = Word(pOpt, &TARVCOPYOPT::blStopOnError) != 0;
    if (move) {
        const int moved = MoveByRename(e, pOpt, srcFs, dstFs, belowShare);
        if (moved <= 0)
            return moved;
    }

    Level lvl;
    lvl.in.reset(OpenSource(e, pOpt));
    if (!lvl.in)
        return -1;
    // The listing reads the descriptor the folder was checked on.
    tarv::DirPtr dir(tarv::file::ScanFolder(lvl.in.get()));
    if (!dir) {
        TARV_LOG(LOG_ERR, "failed to opendir: source dir name = %s, reason=[(%d)%m]", e.src.path.c_str(), errno);
        return FailAndTell(pOpt, e.src.path, TLIB_ERR_SYSTEM);
    }
    if (dstFs == FS_TYPE_VFAT) {
        char fat[4096];
        if (TARVCopyStrReplaceFatReservedChar(e.dst.path.c_str(), fat, sizeof fat) != 0) {
            TARV_LOG(LOG_ERR, "failed to replace FAT filename=[%s], reason=[0x%04X]", e.dst.path.c_str(),
                     TLIBCErrGet());
            return Fail(TLIB_ERR_SYSTEM);
        }
        CopyRename(e.dst, fat);
    }
    const std::string &src = e.src.path, &dst = e.dst.path;
    TARVSTAT srcSt{};
    if (TLIBCFileFStat(lvl.in.get(), TARVST_STAT_BASIC | TARVST_STAT_CRTIME, &srcSt) != 0) {
        const int err = errno;
        TARV_LOG(LOG_ERR, "TLIBCFileStat: (%s), %s, tarverr=%x.", src.c_str(), strerror(err), TLIBCErrGet());
        return Fail(err == EACCES ? TLIB_ERR_PERMISSION : err == ENOENT ? TLIB_ERR_NO_SUCH_FILE : TLIB_ERR_STAT);
    }
    lvl.inSt = srcSt.st;
    const int made = MakeTarget(e, srcSt.st.st_mode, pOpt, &lvl.out);
    if (made < 0)
        return -1;
    if (fstat(lvl.out.get(), &lvl.outSt) != 0) {
        TARV_LOG(LOG_ERR, "failed to open dest path = %s, reason=[(%d)%m]", dst.c_str(), errno);
        return Fail(TLIB_ERR_SYSTEM);
    }
    // An existing target folder stays, and so does the source then, unless overwriting.
    const bool keptTarget = made == 1 && Word(pOpt, &TARVCOPYOPT::existTarget) != TARV_COPY_EXIST_OVERWRITE;

    // The listing is read whole first, so that its descriptor can go while deeper levels
    // are copied.
    std::vector<Entry> entries;
    while (const struct dirent *d = readdir(dir.get())) {
        if (!Skipped(d->d_name))
            entries.push_back(Entry{d->d_name, d->d_type});
    }
    dir.reset();
    const bool release = up != nullptr && depth >= tarv::file::kWalkHeldLevels;
    if (release) {
        up->in.reset();
        up->out.reset();
    }
    // The parent's folders again before this level returns (its caller goes on in them).
    const auto reachBack = [&] {
        if (!release)
            return true;
        up->in.reset(tarv::file::ReachParentAt(lvl.in.get(), up->inSt));
        up->out.reset(tarv::file::ReachParentAt(lvl.out.get(), up->outSt));
        e.src.dirFd = up->in ? up->in.get() : kCopyUnreached;
        e.dst.dirFd = up->out ? up->out.get() : kCopyUnreached;
        if (up->in && up->out)
            return true;
        TARV_LOG(LOG_ERR, "failed to open dest path = %s, reason=[(%d)%m]", e.dst.path.c_str(), errno);
        return false;
    };

    int result = 0;
    bool allGone = true;
    for (const Entry &entry : entries) {
        const char *name = entry.name.c_str();
        if (pOpt != nullptr && pOpt->pfnCancel != nullptr && pOpt->pfnCancel() != 0) {
            if (!reachBack())
                return Fail(TLIB_ERR_SYSTEM);
            return 0;
        }
        if (!lvl.in || !lvl.out) {
            // A deeper level could not reach these folders again: they were moved away.
            Fail(TLIB_ERR_SYSTEM);
            result = -1;
            allGone = false;
            break;
        }
        char srcEntry[4096], dstEntry[4096];
        const int ns = snprintf(srcEntry, sizeof srcEntry, "%s/%s", src.c_str(), name);
        const int nd = snprintf(dstEntry, sizeof dstEntry, "%s/%s", dst.c_str(), name);
        // A cut path can name another existing file, which the copy would overwrite.
        if (ns < 0 || nd < 0 || ns >= static_cast<int>(sizeof srcEntry) || nd >= static_cast<int>(sizeof dstEntry)) {
            TARV_LOG(LOG_ERR, "path too long: [%s/%s]", src.c_str(), name);
            TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
            allGone = false;
            if (stopAtFailure) {
                result = -1;
                break;
            }
            continue;
        }
        // The listing's type is only what the entry was: its copy opens it without a link
        // and checks it again on the descriptor.
        unsigned char type = entry.type;
        if (type == DT_UNKNOWN) {
            struct stat st{};
            if (fstatat(lvl.in.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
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
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        const CopyPlace from{lvl.in.get(), name, srcEntry}, to{lvl.out.get(), name, dstEntry};
        int r = 0;
        if (type == DT_REG) {
            r = CopyFileAt(from, to, pOpt, dstFs, belowShare);
        } else if (type == DT_DIR) {
            Ends sub{from, to, {}, {}};
            r = CopyFolder(sub, pOpt, srcFs, dstFs, belowShare, &lvl, depth + 1);
        } else {
            allGone = false;  // links, devices, FIFOs are not copied, and keep a moved source
            continue;
        }
        if (move && !Gone(lvl.in.get(), name))
            allGone = false;
        if (r < 0) {
            if (stopAtFailure) {
                result = -1;
                break;
            }
            continue;
        }
        // The source folder's archive bit, cleared on the descriptor the walk holds (as
        // TARVBackupCleanDirArchiveBit clears it, a refusal being no failure).
        if (type == DT_DIR && Word(pOpt, &TARVCOPYOPT::blClearArchive))
            (void)tarv::backup::CleanArchiveBitFd(lvl.in.get());
    }
    if (move)
        allGone = allGone && result == 0;
    // After a failed walk the caller learns of that failure, not of the steps below.
    std::optional<tarv::ErrorKeep> keep;
    if (result < 0)
        keep.emplace();

    TARVSTAT dirSt{};
    if (TLIBCFileFStat(lvl.in.get(), TARVST_STAT_BASIC | TARVST_STAT_ATTR, &dirSt) != 0) {
        const int err = errno;
        TARV_LOG(LOG_ERR, "failed to stat source path = %s, reason=[(%d)%m]", src.c_str(), err);
        (void)reachBack();
        return Fail(err == EACCES ? TLIB_ERR_PERMISSION : err == ENOENT ? TLIB_ERR_NO_SUCH_FILE : TLIB_ERR_STAT);
    }
    CopyDosAttributes(lvl.out.get(), dst.c_str(), dirSt.attr, LOG_ERR);
    if (Word(pOpt, &TARVCOPYOPT::blCopyAcl) && TLIBCExec(TARV_COPY_ACL_TOOL, "-copy", src.c_str(), dst.c_str(), nullptr) < 0)
        TARV_LOG(LOG_ERR, "Failed to copy ACL from [%s] to [%s]", src.c_str(), dst.c_str());
    (void)TARVEACopy(src.c_str(), dst.c_str(), move ? 1 : 0, Word(pOpt, &TARVCOPYOPT::blOldMetaFolder), srcFs, dstFs,
                     belowShare, MediaFlag(pOpt));
    uid_t uid = 0;
    gid_t gid = 0;
    if (dstFs != FS_TYPE_VFAT && CopyOwnerOf(pOpt, dirSt.st, &uid, &gid) && fchown(lvl.out.get(), uid, gid) != 0)
        TARV_LOG(LOG_ERR, "failed to fchown destination to uid=%u, gid=%u, errno=%d/%m", uid, gid, errno);
    const TLIBFILETIMES times{srcSt.st.st_atim, srcSt.st.st_mtim, srcSt.crtime};
    if (tarv::file::FileUTimeFd(lvl.out.get(), TLIB_UTIME_TIMES | TLIB_UTIME_CRTIME, &times) != 0)
        TARV_LOG(LOG_ERR, "TLIBCFileUTime(%s) (errno:%d %m)", dst.c_str(), errno);

    // Every source entry gone: the folder's own metadata and the folder go too, through
    // the folder's descriptor and its parent's. An entry that stayed keeps both, and
    // "@eaDir" still holds its metadata.
    const bool removeSource = move && result == 0 && allGone && !keptTarget;
    if (removeSource)
        (void)tarv::file::RemoveTreeAt(lvl.in.get(), "@eaDir");
    if (!reachBack())
        return Fail(TLIB_ERR_SYSTEM);
    lvl.in.reset();
    lvl.out.reset();
    if (removeSource && unlinkat(e.src.dirFd, e.src.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT &&
        errno != EBUSY)
        TARV_LOG(LOG_ERR, "failed to remove(%s), reason=[(%d)%m]", src.c_str(), errno);
    return result;
}

}  // namespace

int CopyDirectoryRecursive(const char *szSrc, const char *szDst, const TARVCOPYOPT *pOpt, int srcFs, int dstFs,
                           int belowShare)
{
    if (szSrc == nullptr || szDst == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    Ends e{CopyPlace{kCopyUnreached, {}, szSrc}, CopyPlace{kCopyUnreached, {}, szDst}, {}, {}};
    return CopyFolder(e, pOpt, srcFs, dstFs, belowShare, nullptr, 0);
}
