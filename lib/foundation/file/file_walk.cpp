/*
 * Opens, creates, removes and copies files relative to open folders, so that work stays in the
 * folder that was opened even if its path is renamed meanwhile. The open calls refuse a link as
 * the last name, and a caller that examined an entry earlier can pass that stat to have a
 * replacement refused with ESTALE. A UniqueFd holds each new descriptor until the checks pass and
 * then hands it to the caller.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/fd.h"
#include "file/open_folder.h"
#include "file/walk.h"

namespace tarv::file {

int OpenParentNoFollow(std::string_view path, std::string *name)
{
    // "/a/b/" gives the parent "/a" and the name "b", "/b" gives "/" and plain "b" gives ".". The
    // path "/" leaves an empty name and is refused, as are "." and "..".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") {
        errno = EINVAL;
        return -1;
    }
    const std::string_view parent = slash == std::string_view::npos ? "."
                                    : slash == 0                    ? "/"
                                                                    : path.substr(0, slash);
    const int fd = OpenFolderNoFollow(AT_FDCWD, parent);
    // The name is written just on success, so a failed call leaves the caller's string alone.
    if (fd >= 0)
        name->assign(last);
    return fd;
}

int OpenFolderAt(int dirFd, const char *name, const struct stat *examined)
{
    tarv::UniqueFd fd(openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return -1;
    if (examined != nullptr) {
        struct stat st{};
        if (fstat(fd.get(), &st) != 0)
            return -1;
        if (!SameFile(st, *examined)) {
            errno = ESTALE;
            return -1;
        }
    }
    return fd.release();
}

int OpenFileAt(int dirFd, const char *name, int flags, mode_t mode, struct stat *st, const struct stat *examined)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no other end; the type is checked
    // only once the descriptor exists.
    tarv::UniqueFd fd(openat(dirFd, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
    if (!fd)
        return -1;
    if (fstat(fd.get(), st) != 0)
        return -1;
    if (!S_ISREG(st->st_mode)) {
        errno = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    if (examined != nullptr && !SameFile(*st, *examined)) {
        errno = ESTALE;
        return -1;
    }
    // The flag was added for the open alone, so it is cleared again unless the caller asked for
    // it.
    if ((flags & O_NONBLOCK) == 0) {
        const int fl = fcntl(fd.get(), F_GETFL);
        if (fl < 0 || fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0)
            return -1;
    }
    return fd.release();
}

int MakeFolderAt(int dirFd, const char *name, mode_t mode, bool *made)
{
    *made = mkdirat(dirFd, name, mode) == 0;
    // A name that already exists is accepted, and *made tells the two cases apart. The open below
    // still fails if that name is a link or no folder.
    if (!*made && errno != EEXIST)
        return -1;
    return OpenFolderAt(dirFd, name);
}

int OpenMadeFolderAt(int dirFd, const char *name)
{
    tarv::UniqueFd fd(OpenFolderAt(dirFd, name));
    struct stat st{};
    if (!fd || fstat(fd.get(), &st) != 0)
        return -1;
    // A folder this process has just made normally belongs to its effective user; another owner
    // suggests that the name was replaced.
    if (st.st_uid == geteuid())
        return fd.release();
    struct statfs fs{};
    if (fstatfs(fd.get(), &fs) != 0)
        return -1;
    // These file systems may report an owner other than the creator, so a differing owner proves
    // nothing there.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44UL:      // FAT
    case 0x2011BAB0UL:  // exFAT
    case 0x5346544eUL:  // NTFS
    case 0x65735546UL:  // FUSE (the NTFS driver, FAT tools)
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x6969UL:      // NFS
        return fd.release();
    default:
        errno = ESTALE;
        return -1;
    }
}

tarv::DirPtr ScanFolder(int dirFd)
{
    // fdopendir takes over its descriptor, so it gets a duplicate and dirFd stays with the caller.
    const int own = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return nullptr;
    tarv::DirPtr dir(fdopendir(own));
    if (!dir) {
        close(own);
        return nullptr;
    }
    // A duplicate shares its offset with dirFd, which an earlier scan may have moved.
    rewinddir(dir.get());
    return dir;
}

// Returns 0 also when the name is gone or now holds a different file; *removed tells whether
// anything was unlinked.
int UnlinkSameAt(int dirFd, const char *name, const struct stat &st, bool *removed)
{
    if (removed != nullptr)
        *removed = false;
    struct stat now{};
    if (fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : -1;
    if (!SameFile(now, st))
        return 0;
    if (unlinkat(dirFd, name, 0) != 0)
        return errno == ENOENT ? 0 : -1;
    if (removed != nullptr)
        *removed = true;
    return 0;
}

int UnlinkNoFollow(std::string_view path)
{
    std::string name;
    tarv::UniqueFd dir(OpenParentNoFollow(path, &name));
    if (!dir)
        return -1;
    return unlinkat(dir.get(), name.c_str(), 0);
}

int MoveAt(int fromFd, const char *name, int toFd, const char *toName)
{
    return renameat(fromFd, name, toFd, toName);
}

int CopyFdBytes(int in, int out)
{
    char buf[64 * 1024];
    for (;;) {
        const ssize_t got = read(in, buf, sizeof buf);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // A write may take less than asked: if 4096 of 65536 bytes go out, the next one starts at
        // buf + 4096.
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = write(out, buf + put, static_cast<size_t>(got - put));
            if (n < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes sets no errno and could repeat forever, so it is turned into EIO.
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                return -1;
            }
            put += n;
        }
    }
}

}  // namespace tarv::file
