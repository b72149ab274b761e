#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "file/file_rewrite.h"

namespace tarv::file {

namespace {

// What stood at a name when it was refused: found again unchanged, it is not logged again,
// so that a table read on every enumeration does not fill the log.
struct Seen {
    dev_t dev;
    ino_t ino;
    mode_t mode;
    uid_t uid;
    bool operator==(const Seen &) const = default;
};

std::mutex g_seenMutex;
std::map<std::string, Seen> g_seen;

const char *Kind(const struct stat &st)
{
    if (S_ISLNK(st.st_mode))
        return "a symbolic link";
    if (S_ISFIFO(st.st_mode))
        return "a FIFO";
    if (S_ISDIR(st.st_mode))
        return "a directory";
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return "another user's file";
    if (!TrustedInOpenDirectory(st))
        return "writable by others";
    return "a file with other links";
}

// Whether what stands at a directory's name is the directory root keeps there.
bool OwnDirectory(const struct stat &st) { return S_ISDIR(st.st_mode) && TrustedInOpenDirectory(st); }

const char *DirectoryKind(const struct stat &st)
{
    if (!S_ISDIR(st.st_mode))
        return Kind(st);
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return "another user's directory";
    return "a directory writable by others";
}

// A name beside path that nobody can have guessed before: ".<base>.aside.<12 letters>".
std::string AsideName(const std::string &path)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[12];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return {};
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name += "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".aside.";
    for (unsigned char b : bytes)
        name += kLetters[b % (sizeof kLetters - 1)];
    return name;
}

void Refused(const char *path, const struct stat &st)
{
    const Seen seen{st.st_dev, st.st_ino, st.st_mode, st.st_uid};
    {
        std::lock_guard<std::mutex> hold(g_seenMutex);
        auto [at, added] = g_seen.try_emplace(path, seen);
        if (!added && at->second == seen)
            return;
        at->second = seen;
    }
    TARV_LOG(LOG_ERR, "%s is %s (uid %u, mode %04o); taken as absent", path, Kind(st),
             static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777));
}

void Forget(const char *path)
{
    std::lock_guard<std::mutex> hold(g_seenMutex);
    g_seen.erase(path);
}

// Blocking again, for the caller's reads and writes.
int Ready(UniqueFd &fd)
{
    if (fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return -1;
    return fd.release();
}

}  // namespace

FilePtr OpenTable(const char *path)
{
    UniqueFd fd(open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st{};
    if (!fd) {
        const int err = errno;
        // A link (ELOOP) or a socket (ENXIO) at the name is refused like any other stranger.
        if (err != ENOENT && lstat(path, &st) == 0 && (S_ISLNK(st.st_mode) || S_ISSOCK(st.st_mode))) {
            Refused(path, st);
            errno = ENOENT;
            return nullptr;
        }
        if (err == ENOENT)
            Forget(path);
        errno = err;
        return nullptr;
    }
    if (fstat(fd.get(), &st) != 0)
        return nullptr;
    if (!S_ISREG(st.st_mode) || !TrustedInOpenDirectory(st) || st.st_nlink != 1) {
        Refused(path, st);
        errno = ENOENT;
        return nullptr;
    }
    Forget(path);
    UniqueFd ready(Ready(fd));
    FILE *fp = ready ? fdopen(ready.get(), "r") : nullptr;
    if (fp == nullptr)
        return nullptr;
    ready.release();
    return FilePtr(fp);
}

int MoveAside(const char *path, const struct stat &st)
{
    // A few tries: a name someone made at the chosen one meanwhile is not replaced.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::string aside = AsideName(path);
        if (aside.empty())
            return -1;
        if (renameat2(AT_FDCWD, path, AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            TARV_LOG(LOG_ERR, "%s is %s (uid %u, mode %04o); moved aside to %s", path, DirectoryKind(st),
                     static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777), aside.c_str());
            return 0;
        }
        if (errno != EEXIST)
            return errno == ENOENT ? 0 : -1;
    }
    return -1;
}

int TakeDirectory(const char *path, mode_t mode, bool *created)
{
    if (created != nullptr)
        *created = false;
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // Each round moves one stranger aside; a name that someone keeps refilling is given up.
    for (int round = 0; round < 3; ++round) {
        UniqueFd fd(open(path, kFlags));
        bool made = false;
        if (!fd && errno == ENOENT) {
            if (mkdir(path, mode) != 0) {
                if (errno == EEXIST)
                    continue;
                return -1;
            }
            made = true;
            fd.reset(open(path, kFlags));
        }
        struct stat st{};
        if (fd) {
            if (fstat(fd.get(), &st) != 0)
                return -1;
            if (made && st.st_uid == geteuid() && S_ISDIR(st.st_mode)) {
                // mkdir's mode went through the umask.
                if (fchmod(fd.get(), mode) != 0)
                    return -1;
                if (created != nullptr)
                    *created = true;
                return fd.release();
            }
            if (!made && OwnDirectory(st))
                return fd.release();
        } else if (errno == ENOENT) {
            continue;  // gone meanwhile
        } else if (errno != ENOTDIR && errno != ELOOP) {
            // Anything but a link or no directory at all (O_DIRECTORY opens no FIFO).
            return -1;
        } else if (lstat(path, &st) != 0) {
            if (errno == ENOENT)
                continue;
            return -1;
        }
        if (MoveAside(path, st) != 0)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

int OpenOutput(const char *path, int access, OutputOpen how, mode_t mode)
{
    const int flags = access | (how == OutputOpen::kAppend ? O_APPEND : 0) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                      O_CLOEXEC;
    // Each round removes one stranger; a name that someone keeps refilling is given up.
    for (int round = 0; round < 3; ++round) {
        UniqueFd fd(open(path, flags));
        struct stat st{};
        if (!fd && errno == ENOENT) {
            fd.reset(open(path, flags | O_CREAT | O_EXCL, mode));
            if (fd)
                return Ready(fd);
            if (errno == EEXIST)
                continue;
            return -1;
        }
        if (fd) {
            if (fstat(fd.get(), &st) != 0)
                return -1;
            if (S_ISREG(st.st_mode) && st.st_nlink == 1 && TrustedInOpenDirectory(st)) {
                if (how == OutputOpen::kTruncate && ftruncate(fd.get(), 0) != 0)
                    return -1;
                return Ready(fd);
            }
        } else {
            // A link (ELOOP), a FIFO nobody reads or a socket (ENXIO), a directory (EISDIR);
            // anything else is a failure of its own, and what stands there is left alone.
            const int err = errno;
            if (err != ELOOP && err != ENXIO && err != EISDIR)
                return -1;
            if (lstat(path, &st) != 0) {
                if (errno == ENOENT)
                    continue;
                return -1;
            }
        }
        // A directory cannot be removed without going into it.
        if (S_ISDIR(st.st_mode)) {
            if (MoveAside(path, st) != 0)
                return -1;
            continue;
        }
        TARV_LOG(LOG_ERR, "%s is %s (uid %u, mode %04o); removed and made anew", path, Kind(st),
                 static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777));
        if (unlink(path) != 0 && errno != ENOENT)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace tarv::file
