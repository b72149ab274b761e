#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "backup/archive_bit.h"
#include "common/fd.h"
#include "common/log.h"
#include "copy_internal.h"
#include "file/walk.h"
#include "tarv/copy.h"
#include "tarv/ea.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/file_stat.h"
#include "tarv/fs.h"
#include "tarv/proc.h"

namespace {

constexpr uint64_t kFatLimit = 4294967296ULL;
constexpr uint64_t kSpaceCheckAbove = 134217728ULL;

// What became of the file: copied by bytes (the only case in which a move unlinks its
// source), renamed, or neither (skipped, same file, cancelled).
enum class Outcome { kNone, kCopied, kRenamed };

struct Run {
    CopyPlace src, dst;
    // The folders of a caller's paths, reached here (the walk hands its own).
    tarv::UniqueFd srcDirOwn, dstDirOwn;
    const TARVCOPYOPT *opt = nullptr;
    int srcFs = -1, dstFs = -1;
    int belowShare = 0;
    TARVSTAT srcSt{};
    tarv::UniqueFd in, out;
    struct stat outSt{};  // the target this copy made or wrote
    // The new file beside a target of several links, renamed over it once written: the
    // other names of that file may be anyone's, and what is written into one reaches all.
    std::string temp;
    Outcome outcome = Outcome::kNone;

    int word(int32_t TARVCOPYOPT::*field) const { return opt != nullptr ? opt->*field : 0; }
    bool cancelled() const { return opt != nullptr && opt->pfnCancel != nullptr && opt->pfnCancel() != 0; }
};

int Fail(int code)
{
    if (code != 0)
        TLIBC_ERR_SET(code);
    return -1;
}

int RenameFailure(const Run &r, int err)
{
    switch (err) {
    case EXDEV: return 1;
    case EISDIR: return Fail(TLIB_ERR_IS_DIR);
    case EACCES:
    case EROFS:
    case EPERM: return Fail(TLIB_ERR_PERMISSION);
    case ENOENT: return Fail(TLIB_ERR_NO_SUCH_FILE);
    case ENAMETOOLONG: return Fail(TLIB_ERR_NAME_TOO_LONG);
    default:
        errno = err;
        TARV_LOG(LOG_ERR, "rename [%s] to [%s] fail (%d)%m", r.src.path.c_str(), r.dst.path.c_str(), err);
        return Fail(TLIB_ERR_SYSTEM);
    }
}

// The failure to open the target (or to reach its folder): -1 with the code.
int TargetFailure(const Run &r, int err)
{
    switch (err) {
    case EISDIR: return Fail(TLIB_ERR_IS_DIR);
    case EPERM:
    case EACCES: return Fail(TLIB_ERR_PERMISSION);
    case ENAMETOOLONG: return Fail(TLIB_ERR_NAME_TOO_LONG);
    case EROFS: return Fail(TLIB_ERR_READ_ONLY);
    default:
        errno = err;
        TARV_LOG(LOG_ERR, "open dst: [%s] is not a regular file [(%d)%m]", r.dst.path.c_str(), err);
        return Fail(TLIB_ERR_SYSTEM);
    }
}

// Renames src over dst on one file system. 0 moved, 1 go on with a copy, 2 skipped, -1
// failed.
int MoveByRename(Run &r)
{
    if (!CopyReach(r.src, r.srcDirOwn) || !CopyReach(r.dst, r.dstDirOwn))
        return RenameFailure(r, errno);
    struct stat st{};
    if (fstatat(r.dst.dirFd, r.dst.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (r.word(&TARVCOPYOPT::existTarget) == TARV_COPY_EXIST_FAIL)
            return Fail(TLIB_ERR_TARGET_EXISTS);
        if (r.word(&TARVCOPYOPT::existTarget) == TARV_COPY_EXIST_SKIP)
            return 2;
    }
    // The owner goes on the file moved, held from before the move: whatever stands at the
    // target's name afterwards is not it.
    const bool chown = r.srcFs != FS_TYPE_VFAT && r.opt != nullptr && r.opt->blKeepOwner == 0 && geteuid() == 0;
    tarv::UniqueFd moved;
    if (chown)
        moved.reset(openat(r.src.dirFd, r.src.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (tarv::file::MoveAt(r.src.dirFd, r.src.name.c_str(), r.dst.dirFd, r.dst.name.c_str()) != 0)
        return RenameFailure(r, errno);
    if (fstatat(r.dst.dirFd, r.dst.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        TARV_LOG(LOG_ERR, "failed to get size of [%s], reason=[(%d)%m]", r.dst.path.c_str(), errno);
        return Fail(TLIB_ERR_STAT);
    }
    if (chown) {
        const uid_t uid = r.opt->uid != 0 ? r.opt->uid : TARV_COPY_DEFAULT_UID;
        const gid_t gid = r.opt->gid != 0 ? r.opt->gid : TARV_COPY_DEFAULT_GID;
        // Only a regular file of one link: through another link the owner would go to
        // another user's file.
        struct stat held{};
        if (!moved || fstat(moved.get(), &held) != 0)
            TARV_LOG(LOG_ERR, "failed to chown destination to uid=%u, gid=%u, errno=%d/%m", uid, gid, errno);
        else if (S_ISREG(held.st_mode) && held.st_nlink == 1 && fchown(moved.get(), uid, gid) != 0)
            TARV_LOG(LOG_ERR, "failed to chown destination to uid=%u, gid=%u, errno=%d/%m", uid, gid, errno);
    }
    if (r.opt != nullptr && r.opt->pfnProgress != nullptr)
        (void)r.opt->pfnProgress(st.st_size, 0);
    r.outcome = Outcome::kRenamed;
    return 0;
}

// Room for size bytes in the target's folder; an existing target that is overwritten
// gives its blocks back.
int CheckSpace(const Run &r, uint64_t size)
{
    struct statfs fs{};
    if (fstatfs(r.dst.dirFd, &fs) != 0) {
        TARV_LOG(LOG_ERR, "fstatfs failed. errno=%d/%m", errno);
        return -1;
    }
    uint64_t avail = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_bsize);
    struct stat st{};
    if (r.word(&TARVCOPYOPT::existTarget) == TARV_COPY_EXIST_OVERWRITE &&
        fstatat(r.dst.dirFd, r.dst.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        avail += static_cast<uint64_t>(st.st_blocks) * 512u;
    if (size > avail)
        return Fail(TLIB_ERR_NO_SPACE);
    return 0;
}

// A new target path from the rename callback: its folder is the one reached when the
// callback only chose another name in it, and is reached anew otherwise.
bool Retarget(Run &r, const char *path)
{
    const std::string old = r.dst.path;
    r.dst.path = path;
    const size_t a = old.rfind('/'), b = r.dst.path.rfind('/');
    const std::string oldDir = a == std::string::npos ? "" : old.substr(0, a);
    const std::string newDir = b == std::string::npos ? "" : r.dst.path.substr(0, b);
    if (oldDir == newDir && b != std::string::npos && b + 1 < r.dst.path.size()) {
        r.dst.name = r.dst.path.substr(b + 1);
        return true;
    }
    r.dstDirOwn.reset();
    r.dst.dirFd = kCopyUnreached;
    return CopyReach(r.dst, r.dstDirOwn);
}

// The target's name is taken and not to be overwritten: 1 the rename callback chose
// another name (asked once per file), 2 the file is skipped, -1 failed.
int TargetTaken(Run &r, bool *renamed)
{
    if (r.opt != nullptr && r.opt->pfnRename != nullptr) {
        char buf[4096];
        if (*renamed || r.opt->pfnRename(r.dst.path.c_str(), buf, sizeof buf) != 0)
            return Fail(TLIB_ERR_COPY_NAME_TAKEN);
        *renamed = true;
        if (!Retarget(r, buf))
            return TargetFailure(r, errno);
        return 1;
    }
    if (r.word(&TARVCOPYOPT::existTarget) == TARV_COPY_EXIST_FAIL)
        return Fail(TLIB_ERR_TARGET_EXISTS);
    return 2;
}

bool NameTaken(const Run &r)
{
    struct stat st{};
    return fstatat(r.dst.dirFd, r.dst.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether a symbolic link stands at the target's name.
bool LinkAtTarget(const Run &r)
{
    struct stat st{};
    return fstatat(r.dst.dirFd, r.dst.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The existing target that an overwriting copy writes: a regular file of one link is
// written over in place (the file in the user's share stays); one of several links, or a
// symbolic link, gets a new file beside it, which takes its name once written (the link
// goes, and whatever it leads to stays). 0 opened, 1 nothing stands there, -1 failed
// (errno set).
int OpenOverwritten(Run &r)
{
    r.out.reset(tarv::file::OpenFileAt(r.dst.dirFd, r.dst.name.c_str(), O_WRONLY, 0, &r.outSt));
    if (!r.out) {
        if (errno == ENOENT)
            return 1;
        if (errno != ELOOP || !LinkAtTarget(r))
            return -1;
    } else if (r.outSt.st_nlink == 1) {
        return ftruncate(r.out.get(), 0) == 0 ? 0 : -1;
    }
    r.out.reset();
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char temp[64];
        snprintf(temp, sizeof temp, ".tarvcopy.%d.%u", static_cast<int>(getpid()), ++counter);
        r.out.reset(CopyOpenAtAndCheckIsRegular(r.dst.dirFd, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                                                r.srcSt.st.st_mode & 07777, &r.outSt, nullptr));
        if (r.out) {
            r.temp = temp;
            return 0;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Opens the target; a name taken meanwhile is settled as TargetTaken does. 0 opened, 2
// the file is skipped, -1 failed.
int OpenTarget(Run &r, bool *renamed)
{
    const bool overwrite = r.word(&TARVCOPYOPT::existTarget) == TARV_COPY_EXIST_OVERWRITE;
    // Never through a link at the target's name: target folders are users' shares.
    for (int attempt = 0;; ++attempt) {
        if (overwrite) {
            const int got = OpenOverwritten(r);
            if (got == 0)
                return 0;
            if (got < 0)
                return TargetFailure(r, errno);
        }
        r.out.reset(CopyOpenAtAndCheckIsRegular(r.dst.dirFd, r.dst.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                                                r.srcSt.st.st_mode & 07777, &r.outSt, nullptr));
        if (r.out)
            return 0;
        const int err = errno;
        if (err != EEXIST || (overwrite && attempt >= 2))
            return TargetFailure(r, err);
        if (overwrite)
            continue;  // made meanwhile: looked at again
        const int taken = TargetTaken(r, renamed);
        if (taken != 1)
            return taken;
    }
}

// A new file made beside a target of several links takes the target's name. 0, or -1 with
// the new file removed.
int TakeTheName(Run &r)
{
    if (r.temp.empty())
        return 0;
    if (tarv::file::MoveAt(r.dst.dirFd, r.temp.c_str(), r.dst.dirFd, r.dst.name.c_str()) == 0) {
        r.temp.clear();
        return 0;
    }
    const int err = errno;
    r.out.reset();
    (void)tarv::file::UnlinkSameAt(r.dst.dirFd, r.temp.c_str(), r.outSt);
    r.temp.clear();
    errno = err;
    TARV_LOG(LOG_ERR, "rename [%s] to [%s] fail (%d)%m", r.src.path.c_str(), r.dst.path.c_str(), err);
    return Fail(TLIB_ERR_SYSTEM);
}

// Owner, DOS attributes, times and ACL of the copy, set on its descriptor; failures are
// only logged.
void CopyAttributes(const Run &r)
{
    const int fd = r.out.get();
    uid_t uid = 0;
    gid_t gid = 0;
    if (r.dstFs != FS_TYPE_VFAT && CopyOwnerOf(r.opt, r.srcSt.st, &uid, &gid) && fchown(fd, uid, gid) != 0)
        TARV_LOG(LOG_ERR, "failed to fchown destination to uid=%u, gid=%u, errno=%d/%m", uid, gid, errno);
    CopyDosAttributes(fd, r.dst.path.c_str(), r.srcSt.attr, LOG_DEBUG);
    {
        const CopyRootSwitch root;
        const TLIBFILETIMES times{r.srcSt.st.st_atim, r.srcSt.st.st_mtim, r.srcSt.crtime};
        if (tarv::file::FileUTimeFd(fd, TLIB_UTIME_TIMES | TLIB_UTIME_CRTIME, &times) != 0)
            TARV_LOG(LOG_ERR, "TLIBCFileUTime(%s) (errno:%d %m)", r.dst.path.c_str(), errno);
    }
    if (r.word(&TARVCOPYOPT::blCopyAcl) &&
        TLIBCExec(TARV_COPY_ACL_TOOL, "-copy", r.src.path.c_str(), r.dst.path.c_str(), nullptr) < 0)
        TARV_LOG(LOG_ERR, "Failed to copy ACL from [%s] to [%s]", r.src.path.c_str(), r.dst.path.c_str());
}

int CopyBytes(Run &r)
{
    const int sourceFailed = [&] {
        if (!CopyReach(r.src, r.srcDirOwn))
            return errno;
        // A link at the source's name, swapped in after the folder was read, is not followed.
        r.in.reset(CopyOpenAtAndCheckIsRegular(r.src.dirFd, r.src.name.c_str(), O_RDONLY | O_NOFOLLOW, 0644, nullptr,
                                               &r.srcSt));
        return r.in ? 0 : errno;
    }();
    if (sourceFailed != 0) {
        if (sourceFailed == EACCES)
            return Fail(TLIB_ERR_PERMISSION);
        errno = sourceFailed;
        TARV_LOG(LOG_ERR, "failed to check [%s] [(%d)%m]", r.src.path.c_str(), sourceFailed);
        return Fail(TLIB_ERR_SYSTEM);
    }
    if (!CopyReach(r.dst, r.dstDirOwn))
        return TargetFailure(r, errno);
    // A link at the target's name is no same file, whatever it leads to: it is replaced.
    struct stat dstSt{};
    if (fstatat(r.dst.dirFd, r.dst.name.c_str(), &dstSt, AT_SYMLINK_NOFOLLOW) == 0 &&
        tarv::file::SameFile(dstSt, r.srcSt.st))
        return 0;  // the same file: nothing to copy, and a move keeps it
    // A target that is kept is settled before the sizes: a file too large for a place it
    // never takes is no failure.
    bool renamed = false;
    if (r.word(&TARVCOPYOPT::existTarget) != TARV_COPY_EXIST_OVERWRITE) {
        while (NameTaken(r)) {
            const int taken = TargetTaken(r, &renamed);
            if (taken == 2)
                return 0;
            if (taken < 0)
                return -1;
        }
    }
    const uint64_t size = static_cast<uint64_t>(r.srcSt.st.st_size);
    // Before the target is opened: a refused copy must not truncate an existing target,
    // nor leave an empty one behind.
    if (r.dstFs == FS_TYPE_VFAT && size >= kFatLimit)
        return Fail(TLIB_ERR_FAT_TOO_LARGE);
    if (size > kSpaceCheckAbove && CheckSpace(r, size) != 0)
        return -1;
    const int opened = OpenTarget(r, &renamed);
    if (opened == 2)
        return 0;
    if (opened != 0)
        return -1;

    const TARV_COPY_PROGRESS_FN progress = r.opt != nullptr ? r.opt->pfnProgress : nullptr;
    const TARV_COPY_CANCEL_FN cancel = r.opt != nullptr ? r.opt->pfnCancel : nullptr;
    if (TARVCopyFileCopyFd(r.in.get(), r.out.get(), static_cast<int64_t>(size), progress, cancel) != 0) {
        const bool wasCancelled = r.cancelled();
        r.out.reset();
        // Only the file this copy wrote: what a user put at its name meanwhile stays.
        const std::string &written = r.temp.empty() ? r.dst.name : r.temp;
        if (tarv::file::UnlinkSameAt(r.dst.dirFd, written.c_str(), r.outSt) != 0)
            TARV_LOG(LOG_ERR, "remove dst: [%s] error(%d)%m", r.dst.path.c_str(), errno);
        return wasCancelled ? 0 : -1;
    }
    if (TakeTheName(r) != 0)
        return -1;
    CopyAttributes(r);
    r.outcome = Outcome::kCopied;
    return 1;
}

int FileCopy(Run &r)
{
    r.srcFs = TARVGetFSType(r.src.path.c_str(), 0);
    if (r.srcFs < 0) {
        (void)CopyStatfsFailure(r.src.path.c_str());
        return -1;
    }
    if (r.word(&TARVCOPYOPT::blMove)) {
        const int moved = MoveByRename(r);
        if (moved == 2)
            return 0;
        if (moved < 0)
            return -1;
        if (moved == 0)
            return 1;  // on to the metadata
    }
    if (r.dstFs == FS_TYPE_UNKNOWN) {
        r.dstFs = CopyFolderFsType(r.dst.path.c_str());
        if (r.dstFs < 0) {
            (void)CopyStatfsFailure(r.dst.path.c_str());
            return -1;
        }
    }
    if (r.dstFs == FS_TYPE_VFAT) {
        char fat[4096];
        if (TARVCopyStrReplaceFatReservedChar(r.dst.path.c_str(), fat, sizeof fat) != 0) {
            TARV_LOG(LOG_ERR, "failed to replace FAT filename = %s, reason=[0x%04X]", r.dst.path.c_str(),
                     TLIBCErrGet());
            return Fail(TLIB_ERR_SYSTEM);
        }
        CopyRename(r.dst, fat);
    }
    return CopyBytes(r);
}

// The archive bit of the source after a copy that ended in 0: on the file the copy read.
// A source never opened (a move by rename, or one that keeps an existing target) is
// reached at its name without a link, and only as a regular file of one link: through
// another link the bit would be another user's file's.
void ClearSourceArchive(Run &r)
{
    if (r.in) {
        (void)tarv::backup::CleanArchiveBitFd(r.in.get());
        return;
    }
    tarv::UniqueFd fd;
    if (CopyReach(r.src, r.srcDirOwn))
        fd.reset(openat(r.src.dirFd, r.src.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        TARV_LOG(LOG_ERR, "open() failed!! szFile=[%s], errno=[%d/%m]", r.src.path.c_str(), errno);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return;
    }
    struct stat st{};
    if (fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1)
        (void)tarv::backup::CleanArchiveBitFd(fd.get());
}

}  // namespace

int CopyFileAt(const CopyPlace &src, const CopyPlace &dst, const TARVCOPYOPT *pOpt, int dstFs, int belowShare,
               bool clearArchive)
{
    Run r;
    r.src = src;
    r.dst = dst;
    r.opt = pOpt;
    r.dstFs = dstFs;
    r.belowShare = belowShare;
    const int step = FileCopy(r);
    if (step < 0) {
        if (pOpt != nullptr && pOpt->pfnError != nullptr)
            (void)pOpt->pfnError(src.path.c_str(), static_cast<uint16_t>(TLIBCErrGet()));
        return -1;
    }
    const int move = r.word(&TARVCOPYOPT::blMove);
    if (step != 0)
        (void)TARVEACopy(src.path.c_str(), r.dst.path.c_str(), move, r.word(&TARVCOPYOPT::blOldMetaFolder), r.srcFs,
                         r.dstFs, r.belowShare, r.word(&TARVCOPYOPT::blNoMediaIndex) != 1);
    r.out.reset();
    if (clearArchive && r.word(&TARVCOPYOPT::blClearArchive))
        ClearSourceArchive(r);
    r.in.reset();
    if (step == 0)
        return 0;
    // Only a complete copy gives up its source, and not when the caller cancels now; a
    // file a user put at the source's name meanwhile stays.
    if (move && r.outcome == Outcome::kCopied && !r.cancelled() &&
        tarv::file::UnlinkSameAt(r.src.dirFd, r.src.name.c_str(), r.srcSt.st) != 0)
        TARV_LOG(LOG_ERR, "remove src: [%s] error(%d)%m", src.path.c_str(), errno);
    return 0;
}

int TARVCopyFileCopy(const char *szSrc, const char *szDst, const TARVCOPYOPT *pOpt, int dstFs, int blBelowShare)
{
    if (szSrc == nullptr || szDst == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        return CopyFileAt(CopyPlace{kCopyUnreached, {}, szSrc}, CopyPlace{kCopyUnreached, {}, szDst}, pOpt, dstFs,
                          blBelowShare);
    });
}
