#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "common/fd.h"
#include "common/log.h"
#include "ea_internal.h"
#include "file/walk.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/file.h"

namespace {

// The owner, permission bits and times of st onto the file root just made (fd); the
// set-id bits only once the owner is the source's.
void KeepAttributes(int fd, const struct stat &st)
{
    const bool owned = fchown(fd, st.st_uid, st.st_gid) == 0;
    (void)fchmod(fd, st.st_mode & (owned ? 07777 : 0777));
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)futimens(fd, times);
}

// Copies the regular file name of fromDir (examined as st) to the new name toName of toDir,
// which must be free. The copy's descriptor, or an empty one with errno set (the part made
// is removed again).
tarv::UniqueFd CopyFileNew(int fromDir, const char *name, const struct stat &st, int toDir, const char *toName)
{
    struct stat inSt{};
    tarv::UniqueFd in(tarv::file::OpenFileAt(fromDir, name, O_RDONLY, 0, &inSt, &st));
    if (!in)
        return {};
    tarv::UniqueFd out(openat(toDir, toName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat outSt{};
    if (!out || fstat(out.get(), &outSt) != 0)
        return {};
    if (tarv::file::CopyFdBytes(in.get(), out.get()) != 0) {
        const int err = errno;
        out.reset();
        (void)tarv::file::UnlinkSameAt(toDir, toName, outSt);
        errno = err;
        return {};
    }
    KeepAttributes(out.get(), inSt);
    return out;
}

// The entries of the folder src copied into the new, empty folder dst: regular files as
// files and links as links (never followed). Nothing else holds metadata: FIFOs, sockets
// and devices are left out. A folder inside is refused (EISDIR), since the per-file folder
// holds none. 0, or -1 with errno set.
int CopyFolderEntries(int src, int dst)
{
    tarv::DirPtr scan = tarv::file::ScanFolder(src);
    if (!scan)
        return -1;
    while (const struct dirent *e = readdir(scan.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st{};
        if (fstatat(src, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;  // gone meanwhile
            return -1;
        }
        if (S_ISREG(st.st_mode)) {
            if (!CopyFileNew(src, name.c_str(), st, dst, name.c_str()))
                return -1;
        } else if (S_ISLNK(st.st_mode)) {
            std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 1);
            const ssize_t n = readlinkat(src, name.c_str(), target.data(), target.size());
            if (n < 0 || static_cast<size_t>(n) >= target.size()) {
                if (n >= 0)
                    errno = ESTALE;  // another link took its place meanwhile
                return -1;
            }
            target[static_cast<size_t>(n)] = '\0';
            if (symlinkat(target.data(), dst, name.c_str()) != 0)
                return -1;
            (void)fchownat(dst, name.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
        } else if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
    }
    return 0;
}

// Removes name from dirFd with all below it while it is still the entry st describes: what
// a user put at the name meanwhile stays.
int RemoveSameTreeAt(int dirFd, const char *name, const struct stat &st)
{
    struct stat now{};
    if (fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : -1;
    if (!tarv::file::SameFile(now, st))
        return 0;
    return tarv::file::RemoveTreeAt(dirFd, name);
}

// The move of name in fromDir to toName in toDir across two file systems, as "mv" makes it
// but by the two folders' descriptors, so that neither end is ever reached through a link
// a user swapped in: a regular stream file, or a per-file folder of them, is copied to a
// new entry with the source's owner, mode and times, and only then the source removed.
// The target is made new: a file or link at its name is replaced, never written through; a
// folder there is refused. On failure the copy goes and the source stays. 0, or -1 with
// errno set.
int MoveAcross(int fromDir, const char *name, int toDir, const char *toName)
{
    struct stat st{};
    if (fstatat(fromDir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (S_ISREG(st.st_mode)) {
        struct stat there{};
        if (fstatat(toDir, toName, &there, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(there.st_mode)) {
                errno = EISDIR;
                return -1;
            }
            if (unlinkat(toDir, toName, 0) != 0 && errno != ENOENT)
                return -1;
        } else if (errno != ENOENT) {
            return -1;
        }
        if (!CopyFileNew(fromDir, name, st, toDir, toName))
            return -1;
        return tarv::file::UnlinkSameAt(fromDir, name, st);
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = EINVAL;  // a link or a device is no metadata
        return -1;
    }
    tarv::UniqueFd src(tarv::file::OpenFolderAt(fromDir, name, &st));
    if (!src)
        return -1;
    // Made owner-only until it is complete: nobody else can put anything into it meanwhile.
    if (mkdirat(toDir, toName, 0700) != 0)
        return -1;
    tarv::UniqueFd dst(tarv::file::OpenMadeFolderAt(toDir, toName));
    struct stat made{};
    if (!dst || fstat(dst.get(), &made) != 0)
        return -1;
    if (CopyFolderEntries(src.get(), dst.get()) != 0) {
        const int err = errno;
        dst.reset();
        (void)RemoveSameTreeAt(toDir, toName, made);
        errno = err;
        return -1;
    }
    KeepAttributes(dst.get(), st);
    src.reset();
    return RemoveSameTreeAt(fromDir, name, st);
}

}  // namespace

int EARenameInEADir(int kind, const char *szSrcPath, const char *szDstPath, const char *szStream)
{
    if (szSrcPath == nullptr || szDstPath == nullptr || kind < 0 || kind > 1 ||
        (kind == 1 && szStream == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        char from[4096], to[4096];
        if (kind == 0) {
            if (TARVEADirPath(0, szSrcPath, from, sizeof from) != 0 ||
                TARVEADirPath(0, szDstPath, to, sizeof to) != 0)
                return -1;
        } else {
            const int upgraded = TARVEAUpgrade(szSrcPath, szStream);
            if (upgraded == TARV_EA_UPGRADE_NOTHING)
                return 0;
            if (upgraded == TARV_EA_UPGRADE_FAILED)
                return -1;
            if (EAPath(1, szSrcPath, szStream, from, sizeof from) != 0 ||
                EAPath(1, szDstPath, szStream, to, sizeof to) != 0)
                return -1;
        }
        // Both "@eaDir" folders are writable by every user: the source is held by its
        // folder's descriptor, reached without a link, from here to the move.
        std::string fromName, toName;
        tarv::UniqueFd fromDir(tarv::file::OpenParentNoFollow(from, &fromName));
        struct stat fromSt{};
        if (!fromDir || fstatat(fromDir.get(), fromName.c_str(), &fromSt, AT_SYMLINK_NOFOLLOW) != 0) {
            if (kind == 0 && errno == ENOENT)
                return 0;
            TLIBC_ERR_SET(TLIB_ERR_RENAME);
            return -1;
        }
        if (kind == 0) {
            tarv::UniqueFd there(tarv::file::OpenParentNoFollow(to, &toName));
            struct stat toSt{};
            if (there && fstatat(there.get(), toName.c_str(), &toSt, AT_SYMLINK_NOFOLLOW) == 0 &&
                !tarv::file::SameFile(toSt, fromSt) && EARemoveFileMeta(0, szDstPath) != 0)
                return -1;
        }
        // The folder that will hold the target; the removal above may have taken an
        // "@eaDir" left with nothing else.
        const std::string holder = EAParentOf(to);
        if (holder.empty() || TARVEAMkdir(0, holder.c_str()) != 0)
            return -1;
        tarv::UniqueFd toDir(tarv::file::OpenParentNoFollow(to, &toName));
        const bool moved =
            toDir && (tarv::file::MoveAt(fromDir.get(), fromName.c_str(), toDir.get(), toName.c_str()) == 0 ||
                      (errno == EXDEV && MoveAcross(fromDir.get(), fromName.c_str(), toDir.get(), toName.c_str()) == 0));
        if (!moved) {
            TLIBC_ERR_SET(TLIB_ERR_RENAME);
            return -1;
        }
        (void)EARemoveEmptyEADir(from);
        return 0;
    });
}
