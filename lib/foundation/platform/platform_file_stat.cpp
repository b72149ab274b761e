// Extended status and file times on a stock kernel: statx stands in for the platform's
// status calls, a directory scan with the library's caseless comparison for its caseless
// lookup. The attribute word and the creation-time setter have no stock equivalent.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/error_keep.h"
#include "common/guard.h"
#include "platform_internal.h"
#include "tarv/error.h"
#include "tarv/unicode.h"

namespace tarv {

namespace {

// The entry of dir whose name equals name ignoring case; the byte-wise smallest when
// several do, so that the answer does not depend on the directory's order.
bool FindCaseless(const std::string &dir, const std::string &name, std::string &found)
{
    DirPtr d(opendir(dir.empty() ? "." : dir.c_str()));
    if (!d)
        return false;
    // The comparison may note a failure (a name that is not UTF-8) in the error record; a
    // lookup that then succeeds must not leave that behind. errno is the lookup's answer.
    ErrorKeep keep(ErrorKeep::kLeaveErrno);
    bool any = false;
    for (;;) {
        errno = 0;
        dirent *e = readdir(d.get());
        if (e == nullptr) {
            if (errno != 0)
                return false;
            break;
        }
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        if (TLIBCUnicodeUTF8StrCaseCmp(e->d_name, name.c_str()) != 0)
            continue;
        if (!any || found.compare(e->d_name) > 0)
            found = e->d_name;
        any = true;
    }
    if (!any)
        errno = ENOENT;
    return any;
}

// The path as it is spelled on disk: each component that does not exist as given is
// replaced by the entry of its directory that matches it ignoring case.
bool ResolveCaseless(const char *path, std::string &out)
{
    out.clear();
    const char *p = path;
    if (*p == '/')
        out = "/";
    while (*p != '\0') {
        while (*p == '/')
            ++p;
        if (*p == '\0')
            break;
        const char *end = strchr(p, '/');
        std::string comp(p, end != nullptr ? static_cast<size_t>(end - p) : strlen(p));
        p += comp.size();

        std::string dir = out;
        std::string next = out.empty() || out.back() == '/' ? out + comp : out + "/" + comp;
        struct stat st {};
        if (comp != "." && comp != ".." && lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return false;
            std::string found;
            if (!FindCaseless(dir, comp, found))
                return false;
            next = dir.empty() || dir.back() == '/' ? dir + found : dir + "/" + found;
        }
        out = std::move(next);
    }
    // A final "/" still asks for a directory.
    size_t len = strlen(path);
    if (len > 1 && path[len - 1] == '/' && out.back() != '/')
        out += '/';
    if (out.empty()) {
        errno = ENOENT;
        return false;
    }
    return true;
}

timespec FromStatx(const statx_timestamp &t)
{
    timespec ts{};
    ts.tv_sec = t.tv_sec;
    ts.tv_nsec = t.tv_nsec;
    return ts;
}

int StatxInto(int dirfd, const char *path, int atFlags, int flags, TARVSTAT *st)
{
    if (st == nullptr) {
        errno = EFAULT;
        return -1;
    }
    struct statx sx {};
    if (statx(dirfd, path, atFlags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return -1;
    if (flags & TARVST_STAT_BASIC) {
        struct stat &s = st->st;
        s = {};
        s.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        s.st_ino = sx.stx_ino;
        s.st_mode = sx.stx_mode;
        s.st_nlink = sx.stx_nlink;
        s.st_uid = sx.stx_uid;
        s.st_gid = sx.stx_gid;
        s.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
        s.st_size = static_cast<off_t>(sx.stx_size);
        s.st_blksize = static_cast<blksize_t>(sx.stx_blksize);
        s.st_blocks = static_cast<blkcnt_t>(sx.stx_blocks);
        s.st_atim = FromStatx(sx.stx_atime);
        s.st_mtim = FromStatx(sx.stx_mtime);
        s.st_ctim = FromStatx(sx.stx_ctime);
    }
    if (flags & TARVST_STAT_CRTIME)
        st->crtime = (sx.stx_mask & STATX_BTIME) ? FromStatx(sx.stx_btime) : timespec{};
    // A stock file system keeps no archive, hidden or system bit.
    if (flags & TARVST_STAT_ATTR)
        st->attr = 0;
    return 0;
}

int StatPath(const char *path, int flags, TARVSTAT *st, int atFlags)
{
    if (path == nullptr) {
        errno = EFAULT;
        return -1;
    }
    if (!(flags & TARVST_IS_CASELESS))
        return StatxInto(AT_FDCWD, path, atFlags, flags, st);
    try {
        std::string real;
        if (!ResolveCaseless(path, real))
            return -1;
        return StatxInto(AT_FDCWD, real.c_str(), atFlags, flags, st);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return -1;
    }
}

}  // namespace

int PlatformFileStat(const char *path, int flags, TARVSTAT *st) { return StatPath(path, flags, st, 0); }

int PlatformFileLStat(const char *path, int flags, TARVSTAT *st)
{
    return StatPath(path, flags, st, AT_SYMLINK_NOFOLLOW);
}

int PlatformFileFStat(int fd, int flags, TARVSTAT *st)
{
    if (flags & TARVST_IS_CASELESS) {
        errno = EINVAL;
        return -1;
    }
    return StatxInto(fd, "", AT_EMPTY_PATH, flags, st);
}

int PlatformFileUtimensat(int dirfd, const char *path, const struct timespec *times, int flags)
{
    if (path == nullptr) {
        if (flags != 0) {
            errno = EINVAL;
            return -1;
        }
        return futimens(dirfd, times);
    }
    return utimensat(dirfd, path, times, flags);
}

int PlatformFileCrtimeSet(const char *, const struct timespec *)
{
    errno = ENOSYS;
    return -1;
}

}  // namespace tarv
