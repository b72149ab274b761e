#include "common/guard.h"
#include "file/file_rewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdarg>
#include <vector>

#include "common/fd.h"
#include "tarv/error.h"

namespace tarv::file {

namespace {

bool ClosedFolder(const struct stat &st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Puts the names of p on the stack of names still to walk, the first one on top.
void PushNames(std::vector<std::string> &todo, std::string_view p)
{
    const size_t bottom = todo.size();
    for (size_t at = 0; at < p.size();) {
        size_t slash = p.find('/', at);
        if (slash == std::string_view::npos)
            slash = p.size();
        if (slash > at)
            todo.emplace_back(p.substr(at, slash - at));
        at = slash + 1;
    }
    std::reverse(todo.begin() + static_cast<std::ptrdiff_t>(bottom), todo.end());
}

// The walk of InOpenDirectory and JudgePath. With lastIsFile the last name need not be a
// folder of root's alone (a link there is walked through all the same).
PathFolders Walk(std::string_view path, bool lastIsFile, std::string *resolved)
{
    std::vector<std::string> todo;
    PushNames(todo, path);
    if (path.empty() || path[0] != '/') {
        MallocPtr<char> cwd(getcwd(nullptr, 0));
        if (cwd == nullptr)
            return PathFolders::kUnresolved;
        PushNames(todo, cwd.get());  // walked first
    }
    struct stat st;
    if (lstat("/", &st) != 0)
        return PathFolders::kUnresolved;
    if (!ClosedFolder(st))
        return PathFolders::kOpen;
    std::string at;  // the folders walked so far, no link among them; empty for "/"
    int hops = 0;
    while (!todo.empty()) {
        const std::string name = std::move(todo.back());
        todo.pop_back();
        if (name == ".")
            continue;
        if (name == "..") {
            at.resize(at.rfind('/') == std::string::npos ? 0 : at.rfind('/'));
            continue;
        }
        std::string next = at + "/" + name;
        if (lstat(next.c_str(), &st) != 0)
            return PathFolders::kUnresolved;
        if (S_ISLNK(st.st_mode)) {
            // It lies in a folder only root writes: root made it, and where it leads is
            // walked as written in turn.
            if (st.st_uid != 0)
                return PathFolders::kOpen;
            if (++hops > 40) {
                errno = ELOOP;
                return PathFolders::kUnresolved;
            }
            std::string target(PATH_MAX, '\0');
            const ssize_t n = readlink(next.c_str(), target.data(), target.size());
            if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
                errno = n < 0 ? errno : ENAMETOOLONG;
                return PathFolders::kUnresolved;
            }
            target.resize(static_cast<size_t>(n));
            if (target[0] == '/')
                at.clear();
            PushNames(todo, target);
            continue;
        }
        if (!(lastIsFile && todo.empty()) && !ClosedFolder(st))
            return PathFolders::kOpen;
        at = std::move(next);
    }
    if (resolved != nullptr)
        *resolved = at.empty() ? "/" : at;
    return PathFolders::kClosed;
}

}  // namespace

bool InOpenDirectory(const char *path)
{
    const std::string_view p(path);
    const size_t slash = p.rfind('/');
    const std::string_view dir = slash == std::string_view::npos ? std::string_view(".")
                                                                 : p.substr(0, slash == 0 ? 1 : slash);
    // Whoever may write any folder on the way may swap the folders below it.
    return Walk(dir, false, nullptr) != PathFolders::kClosed;
}

PathFolders JudgePath(const char *path, std::string *resolved)
{
    return Walk(path, true, resolved);
}

bool TrustedInOpenDirectory(const struct stat &st)
{
    return (st.st_uid == 0 || st.st_uid == geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool OwnSingleFile(const struct stat &st)
{
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_uid == 0 || st.st_uid == geteuid());
}

namespace {

// Whether a file's folder is one others may write, asked only when the answer matters: a
// link at the name, or a file that is not root's alone. Most files the system reads are
// root's own and need no walk at all.
class FolderVerdict {
public:
    FolderVerdict(const char *path, int known = -1) : path_(path), open_(known) {}
    bool Open()
    {
        if (open_ < 0)
            open_ = InOpenDirectory(path_) ? 1 : 0;
        return open_ == 1;
    }
    // Known open; or not known yet, so that a link is not followed before it is asked.
    bool MayBeOpen() const { return open_ != 0; }

private:
    const char *path_;
    int open_;
};

// OpenFile, with what is known of the file's folders; *opened tells whether the open itself
// succeeded (whatever the checks after it found).
FilePtr OpenFileJudged(const char *path, OpenFor how, mode_t createMode, struct stat *st, int *err, bool *statFailed,
                       bool *created, FolderVerdict &folder, bool *opened)
{
    *statFailed = false;
    if (created != nullptr)
        *created = false;
    if (opened != nullptr)
        *opened = false;
    const bool append = how == OpenFor::kAppend;
    // Never blocking: a FIFO at the name would hold the caller for ever.
    const int flags = (append ? O_RDWR | O_APPEND : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A link is followed only where nobody else can have put it.
    auto openName = [&]() {
        int fd = open(path, flags | (folder.MayBeOpen() ? O_NOFOLLOW : 0));
        if (fd < 0 && errno == ELOOP && folder.MayBeOpen() && !folder.Open())
            fd = open(path, flags);
        return fd;
    };
    UniqueFd fd(openName());
    if (append && !fd && errno == ENOENT) {
        // Exclusive, so that a link planted at the name is never followed to create its target.
        fd.reset(open(path, flags | O_CREAT | O_EXCL, createMode));
        if (fd && created != nullptr)
            *created = true;
        else if (!fd && errno == EEXIST)
            fd.reset(openName());
    }
    if (!fd) {
        *err = errno;
        return nullptr;
    }
    if (opened != nullptr)
        *opened = true;
    if (fstat(fd.get(), st) != 0) {
        *err = errno;
        *statFailed = true;
        return nullptr;
    }
    if (S_ISDIR(st->st_mode) || !S_ISREG(st->st_mode)) {
        *err = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    // Anyone could have made it: only the caller's or root's own file counts.
    if (!TrustedInOpenDirectory(*st) && folder.Open()) {
        *err = ENOENT;
        return nullptr;
    }
    // The status flags are the open's own: no need to ask for them first.
    if (fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *err = errno;
        return nullptr;
    }
    FILE *fp = fdopen(fd.get(), append ? "a+" : "r");
    if (fp == nullptr) {
        *err = errno;
        return nullptr;
    }
    fd.release();
    return FilePtr(fp);
}

}  // namespace

FilePtr OpenFile(const char *path, OpenFor how, mode_t createMode, struct stat *st, int *err, bool *statFailed,
                 bool *created)
{
    FolderVerdict folder(path);
    return OpenFileJudged(path, how, createMode, st, err, statFailed, created, folder, nullptr);
}

FilePtr OpenTextOrRecord(const char *path, struct stat *st)
{
    struct stat local;
    int err = 0;
    bool statFailed = false;
    FilePtr fp = OpenText(path, st != nullptr ? st : &local, &err, &statFailed);
    if (!fp)
        TLIBC_ERR_SET(statFailed ? TLIB_ERR_STAT : TLIB_ERR_OPEN);
    return fp;
}

bool LineReader::Next(std::string_view &line)
{
    const ssize_t n = getline(&buf_, &cb_, fp_);
    if (n < 0) {
        // Anything but the end of the file (a read error, memory) must not pass for it.
        failed_ = !feof(fp_);
        return false;
    }
    line = std::string_view(buf_, static_cast<size_t>(n));
    return true;
}

bool LineReader::Next(std::string &line)
{
    std::string_view view;
    if (!Next(view))
        return false;
    line.assign(view);
    return true;
}

bool RewriteOut::Put(std::string_view text)
{
    if (text.empty())
        return true;
    if (fwrite(text.data(), 1, text.size(), fp_) != text.size()) {
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return false;
    }
    if (keepCopy_)
        copy_.append(text);
    midLine_ = text.back() != '\n';
    return true;
}

bool RewriteOut::Format(const char *format, const char *first, const char *second)
{
    std::vector<char> buf(256);
    int n = snprintf(buf.data(), buf.size(), format, first, second);
    if (n >= 0 && static_cast<size_t>(n) >= buf.size()) {
        buf.resize(static_cast<size_t>(n) + 1);
        n = snprintf(buf.data(), buf.size(), format, first, second);
    }
    if (n < 0) {
        TLIBC_ERR_SET(TLIB_ERR_FORMAT);
        return false;
    }
    return Put(std::string_view(buf.data(), static_cast<size_t>(n)));
}

bool RewriteOut::EndLine()
{
    return !midLine_ || Put("\n");
}

namespace {

std::string DirOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// The file a chain of symbolic links ends at (the name itself when it is no link); empty
// with errno set when the chain cannot be read or does not end. In a directory others may
// write the walk stops: a link there is refused when it is opened. *openDir receives
// whether the file found lies in such a directory when that was asked (-1 when not).
std::string FinalTarget(const char *path, int *openDir)
{
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        *openDir = -1;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        if (InOpenDirectory(p.c_str())) {
            *openDir = 1;
            return p;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(p.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
            errno = n < 0 ? errno : ENAMETOOLONG;
            return {};
        }
        target.resize(static_cast<size_t>(n));
        p = target[0] == '/' ? target : DirOf(p) + "/" + target;
    }
    errno = ELOOP;
    return {};
}

// A rename refused because a directory stands at the name: one a stranger may have put
// there is exchanged for the new file in one step and moved aside.
bool ReplaceStrangersDirectory(const std::string &tmp, const char *path)
{
    struct stat st;
    if (errno != EISDIR || lstat(path, &st) != 0 || !S_ISDIR(st.st_mode) || !StrangerMayHaveMade(path, st)) {
        errno = EISDIR;
        return false;
    }
    return PutInPlace(tmp, path, Displace::kRemoveFiles) == 0;
}

// Makes the rename itself durable.
bool SyncDirectory(const std::string &dir)
{
    UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd && fsync(fd.get()) == 0;
}

}  // namespace

void RemoveStaleTemporaries(const std::string &stem, const std::function<bool(std::string_view tail)> &tailMatches)
{
    const std::string dir = DirOf(stem);
    const size_t slash = stem.rfind('/');
    const std::string prefix = (slash == std::string::npos ? stem : stem.substr(slash + 1)) + ".";
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    while (const dirent *e = readdir(d)) {
        const std::string_view name(e->d_name);
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string_view rest = name.substr(prefix.size());
        const size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
        if (digits == 0 || digits > 9 || !tailMatches(rest.substr(digits)))
            continue;
        const long pid = strtol(std::string(rest.substr(0, digits)).c_str(), nullptr, 10);
        if (pid <= 0 || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == geteuid())
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

int RewriteFile(const char *pathArg, const Rewrite &rewrite)
{
    auto failedAt = [&](RewriteStep step) {
        if (rewrite.failedStep != nullptr)
            *rewrite.failedStep = step;
    };
    failedAt(RewriteStep::kNone);
    if (rewrite.opened != nullptr)
        *rewrite.opened = false;
    // A link outside the directories others may write stays: its target is rewritten.
    int openDir = -1;
    const std::string target = rewrite.replaceLink ? std::string(pathArg) : FinalTarget(pathArg, &openDir);
    if (target.empty()) {
        failedAt(RewriteStep::kOpen);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    const char *path = target.c_str();
    FolderVerdict folder(path, openDir);
    struct stat st;
    int err = 0;
    bool statFailed = false;
    FilePtr in;
    if (!rewrite.fresh)
        in = OpenFileJudged(path, OpenFor::kRead, 0, &st, &err, &statFailed, nullptr, folder, rewrite.opened);
    else
        err = ENOENT;
    // A directory a stranger may have put at the name is no file of the system's: it is
    // moved aside when the new file takes its place.
    if (!in && err == EISDIR && StrangerMayHaveMade(path, st))
        err = ENOENT;
    const bool creating = !in && !statFailed && err == ENOENT && rewrite.createMode != static_cast<mode_t>(-1);
    if (!in && !creating) {
        failedAt(RewriteStep::kOpen);
        TLIBC_ERR_SET(statFailed ? TLIB_ERR_STAT : TLIB_ERR_OPEN);
        return -1;
    }

    std::string tmp;
    UniqueFd fd;
    if (!rewrite.tempName.empty()) {
        // A fixed name is only safe where nobody else can plant a file or link at it.
        tmp = rewrite.tempName;
        if (!InOpenDirectory(tmp.c_str()))
            fd.reset(open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    } else {
        // The writer's pid in the name tells a later rewrite whether the file is stale.
        const std::string stem = rewrite.tempStem.empty() ? target : rewrite.tempStem;
        // mkstemp's six characters never hold a dot.
        RemoveStaleTemporaries(stem, [](std::string_view tail) {
            return tail.size() == 7 && tail[0] == '.' && tail.find('.', 1) == std::string_view::npos;
        });
        tmp = stem + "." + std::to_string(getpid()) + ".XXXXXX";
        const std::string pattern = tmp;
        fd.reset(mkostemp(tmp.data(), O_CLOEXEC));
        if (!fd)
            tmp = pattern;
    }
    if (rewrite.tempPath != nullptr)
        *rewrite.tempPath = tmp;
    if (!fd) {
        failedAt(RewriteStep::kTempCreate);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    FilePtr out(fdopen(fd.get(), "w"));
    if (!out) {
        fd.reset();
        unlink(tmp.c_str());
        failedAt(RewriteStep::kTempOpen);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    const int outFd = fd.release();
    // From here on every way out that does not rename removes the temporary file.
    auto giveUp = [&](int code) {
        out.reset();
        unlink(tmp.c_str());
        if (code != 0)
            TLIBC_ERR_SET(code);
    };

    RewriteOut sink(out.get(), tmp, rewrite.keepCopy);
    if (in && rewrite.line) {
        LineReader reader(in.get());
        std::string_view line;
        while (reader.Next(line)) {
            if (!rewrite.line(line, sink)) {
                failedAt(RewriteStep::kContent);
                giveUp(0);
                return -1;
            }
        }
        if (reader.Failed()) {
            failedAt(RewriteStep::kRead);
            giveUp(rewrite.readErrorCode);
            return -1;
        }
    }
    switch (rewrite.end(sink)) {
    case RewriteEnd::kCommit:
        break;
    case RewriteEnd::kDiscard:
        giveUp(0);
        return 0;
    case RewriteEnd::kFail:
        failedAt(RewriteStep::kContent);
        giveUp(0);
        return -1;
    }

    // Owner and mode are set before the sync, so that it also makes them durable.
    const bool flushed = fflush(out.get()) == 0;
    const bool keptOwner = creating ? fchmod(outFd, rewrite.createMode & 07777) == 0
                                    : fchown(outFd, st.st_uid, st.st_gid) == 0 &&
                                          fchmod(outFd, st.st_mode & 07777) == 0;
    if (!flushed || !keptOwner || fsync(outFd) != 0) {
        failedAt(!flushed ? RewriteStep::kFlush : !keptOwner ? RewriteStep::kOwner : RewriteStep::kSync);
        giveUp(TLIB_ERR_WRITE);
        return -1;
    }
    if (fclose(out.release()) != 0) {
        failedAt(RewriteStep::kClose);
        unlink(tmp.c_str());
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    if (rename(tmp.c_str(), path) != 0 && !ReplaceStrangersDirectory(tmp, path)) {
        failedAt(RewriteStep::kRename);
        unlink(tmp.c_str());
        TLIBC_ERR_SET(TLIB_ERR_RENAME);
        return -1;
    }
    if (!SyncDirectory(DirOf(target))) {
        failedAt(RewriteStep::kDirectorySync);
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    return 1;
}

}  // namespace tarv::file

namespace tarv::file {

int WriteWholeFile(const char *path, std::string_view content, mode_t createMode, bool fresh,
                   const std::string &tempStem)
{
    if (path == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    Rewrite rewrite;
    rewrite.createMode = createMode;
    rewrite.fresh = fresh;
    rewrite.tempStem = tempStem;
    rewrite.end = [content](RewriteOut &out) { return out.Put(content) ? RewriteEnd::kCommit : RewriteEnd::kFail; };
    return RewriteFile(path, rewrite) < 0 ? -1 : 0;
}

int CopyFileOver(const char *from, const char *path, Rewrite rewrite)
{
    if (from == nullptr || path == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    UniqueFd fd(open(from, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    std::string content;
    char buf[8192];
    for (;;) {
        const ssize_t n = read(fd.get(), buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return -1;
        }
        if (n == 0)
            break;
        content.append(buf, static_cast<size_t>(n));
    }
    rewrite.line = nullptr;
    rewrite.end = [&content](RewriteOut &out) { return out.Put(content) ? RewriteEnd::kCommit : RewriteEnd::kFail; };
    return RewriteFile(path, rewrite) < 0 ? -1 : 0;
}

int OpenOverwrite(const char *path, int flags, mode_t mode) { return open(path, flags | kOverwriteInPlace, mode); }

}  // namespace tarv::file
