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

// The names beside path that root moves a stranger's entry to: ".<base>.aside.<12 letters>".
constexpr size_t kAsideLetters = 12;

std::string AsidePrefix(const std::string &path)
{
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return name + "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".aside.";
}

// A name of that form that nobody can have guessed before.
std::string AsideName(const std::string &path)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kAsideLetters];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return {};
    std::string name = AsidePrefix(path);
    for (unsigned char b : bytes)
        name += kLetters[b % (sizeof kLetters - 1)];
    return name;
}

bool IsAsideName(const std::string &path, const std::string &at)
{
    const std::string prefix = AsidePrefix(path);
    return at.size() == prefix.size() + kAsideLetters && at.compare(0, prefix.size(), prefix) == 0;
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

bool StrangerMayHaveMade(const char *path, const struct stat &st)
{
    return (st.st_uid != 0 && st.st_uid != geteuid()) || InOpenDirectory(path);
}

namespace {

// Refuses what root itself left at path where no stranger could have made it: it stays.
int LeftAsItIs(const char *path, const struct stat &st, int err)
{
    TARV_LOG(LOG_ERR, "%s is %s (uid %u, mode %04o); left as it is", path, S_ISDIR(st.st_mode) ? "a directory" : Kind(st),
             static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777));
    errno = err;
    return -1;
}

// The displaced entry, found at `at` after the exchange, is moved to a name of its own
// beside path or (a non-directory of an output name) removed, and logged either way.
void Displaced(const char *path, const std::string &at, Displace how)
{
    struct stat st{};
    if (lstat(at.c_str(), &st) != 0)
        return;
    if (how == Displace::kRemoveFiles && !S_ISDIR(st.st_mode)) {
        TARV_LOG(LOG_ERR, "%s is %s (uid %u, mode %04o); removed and made anew", path, Kind(st),
                 static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777));
        unlink(at.c_str());
        return;
    }
    std::string aside = at;
    // Already at a name of the aside form when root's entry was made under one.
    if (!IsAsideName(path, at)) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const std::string name = AsideName(path);
            if (!name.empty() && renameat2(AT_FDCWD, at.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
                aside = name;
                break;
            }
        }
    }
    TARV_LOG(LOG_ERR, "%s is %s (uid %u, mode %04o); moved aside to %s", path, DirectoryKind(st),
             static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777), aside.c_str());
}

}  // namespace

int PutInPlace(const std::string &made, const char *path, Displace how)
{
    // Whoever keeps remaking the name cannot take it back: once exchanged, it is root's. Only
    // an entry that comes and goes between the two calls costs another round.
    for (int round = 0; round < 64; ++round) {
        if (renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, path, RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EEXIST)
            return -1;
        if (renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, path, RENAME_EXCHANGE) == 0) {
            Displaced(path, made, how);
            return 0;
        }
        if (errno == ENOENT)
            continue;
        if (errno != EINVAL)
            return -1;
        // A file system without the exchange: what stands there goes aside first.
        struct stat st{};
        if (lstat(path, &st) == 0 && MoveAside(path, st) != 0)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

int TakeDirectory(const char *path, mode_t mode, bool *created)
{
    if (created != nullptr)
        *created = false;
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // A second round only when root's own directory turned up meanwhile.
    for (int round = 0; round < 3; ++round) {
        UniqueFd fd(open(path, kFlags));
        struct stat st{};
        bool there = true;
        if (fd) {
            if (fstat(fd.get(), &st) != 0)
                return -1;
            if (OwnDirectory(st))
                return fd.release();
        } else if (errno == ENOENT) {
            if (mkdir(path, mode) == 0) {
                fd.reset(open(path, kFlags));
                if (fd && fstat(fd.get(), &st) == 0 && st.st_uid == geteuid() && S_ISDIR(st.st_mode)) {
                    // mkdir's mode went through the umask.
                    if (fchmod(fd.get(), mode) != 0)
                        return -1;
                    if (created != nullptr)
                        *created = true;
                    return fd.release();
                }
                fd.reset();
            } else if (errno != EEXIST) {
                return -1;
            }
            there = lstat(path, &st) == 0;
        } else if (errno == ENOTDIR || errno == ELOOP) {
            // A link, or no directory at all (O_DIRECTORY opens no FIFO).
            there = lstat(path, &st) == 0;
        } else {
            return -1;
        }
        if (there && OwnDirectory(st))
            continue;
        if (there && !StrangerMayHaveMade(path, st))
            return LeftAsItIs(path, st, EEXIST);

        // Root's directory is made under a name nobody can have guessed and put in place in
        // one step, whatever stands at the name by then.
        const std::string made = AsideName(path);
        if (made.empty() || mkdir(made.c_str(), mode) != 0)
            return -1;
        UniqueFd own(open(made.c_str(), kFlags));
        struct stat ownSt{};
        if (!own || fstat(own.get(), &ownSt) != 0 || ownSt.st_uid != geteuid() || fchmod(own.get(), mode) != 0 ||
            PutInPlace(made, path, Displace::kAsideAll) != 0) {
            const int err = errno;
            rmdir(made.c_str());
            errno = err;
            return -1;
        }
        if (created != nullptr)
            *created = true;
        return own.release();
    }
    errno = EEXIST;
    return -1;
}

int OpenOutput(const char *path, int access, OutputOpen how, mode_t mode)
{
    const int flags = access | (how == OutputOpen::kAppend ? O_APPEND : 0) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                      O_CLOEXEC;
    // A second round only when root's own file turned up meanwhile.
    for (int round = 0; round < 3; ++round) {
        UniqueFd fd(open(path, flags));
        struct stat st{};
        bool there = true;
        int err = EEXIST;
        if (!fd && errno == ENOENT) {
            fd.reset(open(path, flags | O_CREAT | O_EXCL, mode));
            if (fd)
                return Ready(fd);
            if (errno != EEXIST)
                return -1;
            there = lstat(path, &st) == 0;
        } else if (fd) {
            if (fstat(fd.get(), &st) != 0)
                return -1;
            if (S_ISREG(st.st_mode) && st.st_nlink == 1 && TrustedInOpenDirectory(st)) {
                if (how == OutputOpen::kTruncate && ftruncate(fd.get(), 0) != 0)
                    return -1;
                return Ready(fd);
            }
            fd.reset();
        } else {
            // A link (ELOOP), a FIFO nobody reads or a socket (ENXIO), a directory (EISDIR);
            // anything else is a failure of its own, and what stands there is left alone.
            err = errno;
            if (err != ELOOP && err != ENXIO && err != EISDIR)
                return -1;
            there = lstat(path, &st) == 0;
        }
        if (there && S_ISREG(st.st_mode) && st.st_nlink == 1 && TrustedInOpenDirectory(st))
            continue;
        if (there && !StrangerMayHaveMade(path, st))
            return LeftAsItIs(path, st, err);

        // Root's file is made under a name nobody can have guessed and put in place in one
        // step, whatever stands at the name by then.
        const std::string made = AsideName(path);
        if (made.empty())
            return -1;
        UniqueFd own(open(made.c_str(), flags | O_CREAT | O_EXCL, mode));
        if (!own)
            return -1;
        if (PutInPlace(made, path, Displace::kRemoveFiles) != 0) {
            const int err2 = errno;
            unlink(made.c_str());
            errno = err2;
            return -1;
        }
        return Ready(own);
    }
    errno = EEXIST;
    return -1;
}

}  // namespace tarv::file
