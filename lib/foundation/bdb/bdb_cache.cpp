/*
 * Supports cache files kept as B-tree databases. CreateFresh makes a new file under a path, and
 * Replaced tells a holder of an open database that its path now names another file. StampBuild
 * writes one common stamp into files built together, and OneBuild later tells whether a set of
 * files carries the same stamp. RootScope switches the effective user to root for the length of a
 * scope.
 */
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string_view>

#include "bdb/cache.h"
#include "common/error_keep.h"
#include "common/log.h"
#include "file/rewrite.h"
#include "tarv/error.h"

namespace tarv::bdbcache {

// lstat looks at the name itself, so a symbolic link fails the regular-file test. The owner must
// be root and neither group nor others may write: mode 0644 passes, 0664 does not.
bool IsTrustedCacheFile(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Removes the old name and makes a new file, so a process that still has the old one open keeps
// its content.
TLIBBDB *CreateFresh(const std::string &path, mode_t mode, bool duplicates)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        TARV_LOG(LOG_ERR, "unlink(%s) failed. %m", path.c_str());
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return nullptr;
    }
    // O_EXCL makes the open fail when the name has come back since the unlink, so an existing file
    // is not taken over.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        TLIBC_ERR_SET(errno == EACCES ? TLIB_ERR_PERMISSION : TLIB_ERR_OPEN);
        return nullptr;
    }
    // With a umask of 022, a mode of 0666 would otherwise leave the file at 0644.
    const bool modeSet = fchmod(fd, mode) == 0;  // not narrowed by the umask
    close(fd);
    if (!modeSet) {
        unlink(path.c_str());
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return nullptr;
    }
    // The library opens by path, so the empty file had to exist with its final mode first.
    TLIBBDB *db = TLIBCBdbOpen(path.c_str(), O_RDWR, duplicates ? 1 : 0);
    if (db == nullptr)
        return nullptr;
    if (TLIBCBdbDeprecatedSet(db, 0) != 0) {
        TLIBCBdbClose(db);
        return nullptr;
    }
    return db;
}

// False also covers the cases that cannot be told, such as a missing name or a handle without a
// descriptor.
bool Replaced(TLIBBDB *db, const std::string &path)
{
    struct stat held, named;
    if (db == nullptr || db->pDb == nullptr || db->pDb->fd == nullptr)
        return false;
    const int fd = db->pDb->fd(db->pDb);
    if (fd < 0 || fstat(fd, &held) != 0 || lstat(path.c_str(), &named) != 0)
        return false;
    // The open descriptor keeps its inode in use, so a new file on the same device cannot get the
    // same number.
    return held.st_dev != named.st_dev || held.st_ino != named.st_ino;
}

namespace {

constexpr int kStampKeyLen = sizeof kBuildStampKey;  // with the NUL
constexpr size_t kStampLen = 16;

// The stamp of one file as stored; empty when it has none or it cannot be read.
std::string StampOf(TLIBBDB *db)
{
    void *buf = nullptr;
    int cb = 0;
    std::string stamp;
    if (TLIBCBdbGet(db, kBuildStampKey, kStampKeyLen, &buf, &cb) == 0 && cb > 0)
        stamp.assign(static_cast<const char *>(buf), static_cast<size_t>(cb));
    TLIBCBdbFree(buf);
    return stamp;
}

}  // namespace

// Files stamped before a failure keep the new stamp, so on -1 the set must not be taken as
// complete.
int StampBuild(TLIBBDB *const *files, size_t count)
{
    // Random where the kernel gives it; else this build's pid, clock and a count, which no
    // other build shares either.
    unsigned char stamp[kStampLen] = {};
    // GRND_NONBLOCK gives an error instead of waiting while the kernel's random pool is not ready;
    // a short read takes the fallback too.
    if (getrandom(stamp, sizeof stamp, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof stamp)) {
        static unsigned counter = 0;
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        // The pid fills the upper 32 bits and the count the lower: pid 5 on the first call gives
        // 0x0000000500000001.
        const uint64_t words[2] = {static_cast<uint64_t>(getpid()) << 32 | ++counter,
                                   static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec)};
        memcpy(stamp, words, sizeof stamp);
    }
    for (size_t i = 0; i < count; ++i) {
        if (files[i] == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        if (TLIBCBdbSet(files[i], kBuildStampKey, kStampKeyLen, stamp, sizeof stamp) != 0)
            return -1;
    }
    return 0;
}

// Null entries are skipped, so an empty or all-null set gives true; one file without a stamp gives
// false.
bool OneBuild(TLIBBDB *const *files, size_t count)
{
    tarv::ErrorKeep keep;  // an absent stamp is an answer here, not a failure
    std::string first;
    bool seen = false;
    for (size_t i = 0; i < count; ++i) {
        if (files[i] == nullptr)
            continue;
        const std::string stamp = StampOf(files[i]);
        if (stamp.empty() || (seen && stamp != first))
            return false;
        first = stamp;
        seen = true;
    }
    return true;
}

void RemoveStaleBuilds(const char *tmpBase, const std::vector<std::string> &suffixes)
{
    // A tail has to equal a suffix in full; one that merely ends with it is not selected.
    tarv::file::RemoveStaleTemporaries(tmpBase, [&](std::string_view tail) {
        for (const std::string &suffix : suffixes)
            if (tail == suffix)
                return true;
        return false;
    });
}

int StatErrCode(int err)
{
    switch (err) {
    case EACCES:
        return TLIB_ERR_PERMISSION;
    case ENOMEM:
        return TLIB_ERR_OUT_OF_MEMORY;
    // A missing file gets a code of its own, apart from the general stat failure.
    case ENOENT:
        return 0x0600;
    default:
        return TLIB_ERR_STAT;
    }
}

// switched_ is set only after a successful change, so the destructor restores nothing when the
// process was already root or the switch failed.
RootScope::RootScope() : saved_(geteuid())
{
    if (saved_ == 0)
        return;
    if (seteuid(0) != 0) {
        TARV_LOG(LOG_ERR, "Fail to seteuid(0).");
        return;
    }
    switched_ = true;
}

RootScope::~RootScope()
{
    if (switched_ && seteuid(saved_) != 0)
        TARV_LOG(LOG_ERR, "Fail to seteuid(%u).", static_cast<unsigned>(saved_));
}

}  // namespace tarv::bdbcache
