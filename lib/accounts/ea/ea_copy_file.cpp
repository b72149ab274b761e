/*
 * Copies and renames files through open folder descriptors and a last name instead of whole paths.
 * EACopyFileAt does the copying: it opens the source, clears the target name, creates a new file
 * there and fills it. EACopyFile and EARenameNoFollow each open both parent folders first and then
 * hand on, the former reporting failure as 1 and the latter as -1.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/error_keep.h"
#include "common/fd.h"
#include "common/log.h"
#include "ea_internal.h"
#include "file/walk.h"

int EACopyFileAt(int srcFd, const char *srcName, int dstFd, const char *dstName, tarv::UniqueFd *made,
                 struct stat *srcSt)
{
    // Like the tool's failures, this copy's are its caller's to report.
    const tarv::ErrorKeep keep(tarv::ErrorKeep::kLeaveErrno);
    struct stat st{};
    tarv::UniqueFd in(tarv::file::OpenFileAt(srcFd, srcName, O_RDONLY, 0, &st));
    if (!in)
        return 1;
    // Filled in before the target is touched, so the caller can find it set even when 1 is
    // returned.
    if (srcSt != nullptr)
        *srcSt = st;
    struct stat there{};
    if (fstatat(dstFd, dstName, &there, AT_SYMLINK_NOFOLLOW) == 0) {
        if (tarv::file::SameFile(there, st) || S_ISDIR(there.st_mode)) {
            errno = S_ISDIR(there.st_mode) ? EISDIR : EEXIST;
            return 1;
        }
        // A link or another file's hard link at the target is replaced, never written through.
        if (unlinkat(dstFd, dstName, 0) != 0 && errno != ENOENT)
            return 1;
    } else if (errno != ENOENT) {
        return 1;
    }
    // O_EXCL makes this fail if something takes the name again after the unlink. The mask drops
    // set-id and sticky bits: a 04755 source asks for 0755, which the umask may narrow.
    tarv::UniqueFd out(openat(dstFd, dstName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777));
    struct stat outSt{};
    if (!out || fstat(out.get(), &outSt) != 0)
        return 1;
    if (tarv::file::CopyFdBytes(in.get(), out.get()) != 0) {
        // Closing and unlinking can change errno, so the cause of the failed copy is kept across
        // them. outSt identifies the partial file to remove.
        const int err = errno;
        out.reset();
        (void)tarv::file::UnlinkSameAt(dstFd, dstName, outSt);
        errno = err;
        return 1;
    }
    if (made != nullptr)
        *made = std::move(out);
    return 0;
}

int EACopyFile(const char *src, const char *dst)
{
    if (src == nullptr || dst == nullptr) {
        errno = EINVAL;
        return 1;
    }
    return tarv::OrOutOfMemory(1, [&] {
        std::string srcName, dstName;
        tarv::UniqueFd from(tarv::file::OpenParentNoFollow(src, &srcName));
        if (!from)
            return 1;
        tarv::UniqueFd to(tarv::file::OpenParentNoFollow(dst, &dstName));
        if (!to)
            return 1;
        return EACopyFileAt(from.get(), srcName.c_str(), to.get(), dstName.c_str());
    });
}

bool EAIsRealDir(const char *path)
{
    struct stat st{};
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int EARenameNoFollow(const char *from, const char *to)
{
    return tarv::OrOutOfMemory(-1, [&] {
        std::string fromName, toName;
        tarv::UniqueFd fromDir(tarv::file::OpenParentNoFollow(from, &fromName));
        if (!fromDir)
            return -1;
        tarv::UniqueFd toDir(tarv::file::OpenParentNoFollow(to, &toName));
        if (!toDir)
            return -1;
        return tarv::file::MoveAt(fromDir.get(), fromName.c_str(), toDir.get(), toName.c_str());
    });
}
