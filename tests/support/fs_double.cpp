/*
 * Replaces six entries of the platform table with functions that answer from one shared State. The
 * attribute and fork functions resolve their path, then serve it from the maps when it lies on a
 * folder presented as HFS+, or else pass the call to the real platform; Statfs asks the real
 * platform first and changes only the type. Attributes live in memory, while a fork's bytes live
 * in a backing file so that a real descriptor can be handed out. The State lives from an
 * FsDouble's constructor to its destructor.
 */
#include "fs_double.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "tarv_test.h"

namespace tarvtest {
namespace {

struct State {
    // The maps are searched with resolved paths, so a folder or file reached through a link must
    // be entered under its real name.
    std::map<std::string, unsigned long> presented;                  // folder -> magic
    std::map<std::string, std::map<std::string, std::string>> attrs;  // path -> name -> value
    std::map<std::string, std::string> forkFiles;                     // path -> backing file
    std::vector<std::string> calls;
    const TARV_PLATFORM *real = nullptr;
    int nextFork = 0;
};
State *g_state = nullptr;

// The character after the prefix must be a slash: "/tmp/a" holds "/tmp/a/x" but not "/tmp/ab",
// whose character at index 6 is 'b'.
bool Below(const std::string &path, const std::string &dir)
{
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                           (dir.back() == '/' || path[dir.size()] == '/'));
}

// The magic presented for path: the longest presented folder holding it, or 0.
unsigned long PresentedMagic(const std::string &path)
{
    size_t best = 0;
    unsigned long magic = 0;
    for (const auto &[dir, m] : g_state->presented)
        if (Below(path, dir) && dir.size() >= best) {
            // The longest match wins, so a folder presented inside another one keeps its own
            // magic, whatever order the map yields them in.
            best = dir.size();
            magic = m;
        }
    return magic;
}

// The file a path names as the kernel finds it: through its links, and a descriptor's
// "/proc/self/fd/<n>" name as the file that descriptor holds. The path itself when it
// names nothing.
std::string Canon(const char *path)
{
    char buf[PATH_MAX];
    if (path != nullptr && realpath(path, buf) != nullptr)
        return buf;
    return path != nullptr ? path : "";
}

bool OnHfs(const std::string &path) { return PresentedMagic(path) == kMagicHfsPlus; }

// The backing file is made empty on first use and then remembered, so later stats, opens and
// SetFork calls for one path reach the same bytes.
std::string ForkFile(const std::string &path)
{
    auto it = g_state->forkFiles.find(path);
    if (it != g_state->forkFiles.end())
        return it->second;
    MakeDirs("/tmp/.fs_double_forks", 0700);
    const std::string file = "/tmp/.fs_double_forks/" + std::to_string(g_state->nextFork++);
    WriteFile(file, "", 0600);
    g_state->forkFiles[path] = file;
    return file;
}

// "<file>/rsrc" of a regular file below an HFS+ folder: the file, else empty.
std::string ForkOwner(const char *forkPath)
{
    std::string p(forkPath);
    const std::string tail = "/rsrc";
    if (p.size() <= tail.size() || p.compare(p.size() - tail.size(), tail.size(), tail) != 0)
        return {};
    // "/vol/a/rsrc" has 11 characters and loses 5, leaving "/vol/a". The owner is resolved only
    // after this cut, because the fork's own name need not exist on the real file system.
    p.resize(p.size() - tail.size());
    p = Canon(p.c_str());
    struct stat st{};
    if (!OnHfs(p) || stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return p;
}

int Statfs(const char *path, struct statfs *st)
{
    if (g_state->real->fsStatfs(path, st) != 0)
        return -1;
    // A descriptor's "/proc/self/fd/<n>" name answers for the folder it holds.
    unsigned long magic = PresentedMagic(path);
    if (magic == 0)
        magic = PresentedMagic(Canon(path));
    // Zero means that no presented folder holds the path, and the real type stays. The other
    // fields are real in either case.
    if (magic != 0)
        st->f_type = static_cast<decltype(st->f_type)>(magic);
    return 0;
}

ssize_t List(const char *given, char *list, size_t size)
{
    const std::string canon = Canon(given);
    const char *path = canon.c_str();
    if (!OnHfs(canon))
        return g_state->real->xattrList(given, list, size);
    // Recorded before any check, so calls that then fail are in the record too; calls passed to
    // the real platform are not.
    g_state->calls.push_back(std::string("list ") + path);
    struct stat st{};
    if (stat(path, &st) != 0)
        return -1;
    std::string names;
    // Each name keeps its NUL, as in listxattr: names "a" and "bc" make 2 + 3 = 5 bytes. A size of
    // 0 asks for that length, and a size of 4 fails with ERANGE.
    for (const auto &[name, value] : g_state->attrs[path])
        names += name + '\0';
    if (size == 0)
        return static_cast<ssize_t>(names.size());
    if (size < names.size()) {
        errno = ERANGE;
        return -1;
    }
    memcpy(list, names.data(), names.size());
    return static_cast<ssize_t>(names.size());
}

ssize_t Get(const char *given, const char *name, void *value, size_t size)
{
    const std::string canon = Canon(given);
    const char *path = canon.c_str();
    if (!OnHfs(canon))
        return g_state->real->xattrGet(given, name, value, size);
    g_state->calls.push_back(std::string("get ") + path + " " + name);
    const auto &attrs = g_state->attrs[path];
    auto it = attrs.find(name);
    // A missing attribute fails with ENODATA even when only the size is asked for, so a caller can
    // tell it from an empty value, which returns 0.
    if (it == attrs.end()) {
        errno = ENODATA;
        return -1;
    }
    if (size == 0)
        return static_cast<ssize_t>(it->second.size());
    if (size < it->second.size()) {
        errno = ERANGE;
        return -1;
    }
    memcpy(value, it->second.data(), it->second.size());
    return static_cast<ssize_t>(it->second.size());
}

int Set(const char *given, const char *name, const void *value, size_t size, int flags)
{
    const std::string canon = Canon(given);
    const char *path = canon.c_str();
    if (!OnHfs(canon))
        return g_state->real->xattrSet(given, name, value, size, flags);
    g_state->calls.push_back(std::string("set ") + path + " " + name);
    struct stat st{};
    if (stat(path, &st) != 0)
        return -1;
    auto &attrs = g_state->attrs[path];
    const bool present = attrs.count(name) != 0;
    // XATTR_CREATE refuses an existing name and XATTR_REPLACE a missing one; with neither flag the
    // value is created or overwritten.
    if ((flags & XATTR_CREATE) && present) {
        errno = EEXIST;
        return -1;
    }
    if ((flags & XATTR_REPLACE) && !present) {
        errno = ENODATA;
        return -1;
    }
    attrs[name].assign(static_cast<const char *>(value), size);
    return 0;
}

// The platform offers the fork only while the file's owner-execute bit is set.
bool ForkOffered(const std::string &owner)
{
    struct stat st{};
    return stat(owner.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

int ForkStat(const char *forkPath, struct stat *st)
{
    const std::string owner = ForkOwner(forkPath);
    if (owner.empty())
        return g_state->real->xattrForkStat(forkPath, st);
    g_state->calls.push_back("forkstat " + owner + "/rsrc");
    if (!ForkOffered(owner)) {
        errno = EACCES;
        return -1;
    }
    // The size reported is that of the backing file, hence the fork's length: 0 until something is
    // written.
    return stat(ForkFile(owner).c_str(), st);
}

int ForkOpen(const char *forkPath, int flags, mode_t mode)
{
    const std::string owner = ForkOwner(forkPath);
    if (owner.empty())
        return g_state->real->xattrForkOpen(forkPath, flags, mode);
    g_state->calls.push_back("forkopen " + owner + "/rsrc");
    if (!ForkOffered(owner)) {
        errno = EACCES;
        return -1;
    }
    // ForkFile has already created the file, so O_CREAT is dropped and open needs no mode.
    return open(ForkFile(owner).c_str(), (flags & ~O_CREAT) | O_CLOEXEC);
}

}  // namespace

FsDouble::FsDouble()
{
    saved_ = *TARVPlatformGet();
    delete g_state;
    g_state = new State;
    // Calls outside the presented folders go to the default table, not to the one saved above.
    g_state->real = TARVPlatformDefaultGet();
    // Starting from a copy keeps the entries that are not replaced as they were.
    TARV_PLATFORM mine = saved_;
    mine.fsStatfs = Statfs;
    mine.xattrList = List;
    mine.xattrGet = Get;
    mine.xattrSet = Set;
    mine.xattrForkStat = ForkStat;
    mine.xattrForkOpen = ForkOpen;
    // Installed last, since the replacements use g_state without a null check.
    TARVPlatformSet(&mine);
}

FsDouble::~FsDouble()
{
    // The old table goes back before the State is freed, so that no replacement can be called
    // without one.
    TARVPlatformSet(&saved_);
    delete g_state;
    g_state = nullptr;
}

void FsDouble::PresentAs(const std::string &dir, unsigned long magic) { g_state->presented[dir] = magic; }

std::map<std::string, std::string> FsDouble::Attributes(const std::string &path) const
{
    auto it = g_state->attrs.find(path);
    return it == g_state->attrs.end() ? std::map<std::string, std::string>{} : it->second;
}

void FsDouble::SetAttribute(const std::string &path, const std::string &name, const std::string &value)
{
    g_state->attrs[path][name] = value;
}

std::string FsDouble::Fork(const std::string &path) const
{
    // Looks the path up without creating a backing file, so a fork never touched reads as empty.
    auto it = g_state->forkFiles.find(path);
    return it == g_state->forkFiles.end() ? std::string() : ReadFile(it->second);
}

void FsDouble::SetFork(const std::string &path, const std::string &bytes)
{
    WriteFile(ForkFile(path), bytes, 0600);
}

std::vector<std::string> FsDouble::Calls() const { return g_state->calls; }

}  // namespace tarvtest
