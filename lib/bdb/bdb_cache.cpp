/*
 * Holds the file-level steps behind the caches: judging a file by its owner and mode, making an
 * empty database, noticing that a file was swapped, and mapping stat errors. The checks go by
 * lstat, so a link is judged as itself and not by its target. RootScope changes the effective uid
 * of the process, so its object must live as long as the work that needs the rights.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "bdb/cache.h"
#include "common/log.h"
#include "tarv/error.h"

namespace tarv::bdbcache {

bool IsTrustedCacheFile(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

TLIBBDB *CreateFresh(const std::string &path, mode_t mode, bool duplicates)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        TARV_LOG(LOG_ERR, "unlink(%s) failed. %m", path.c_str());
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return nullptr;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        TLIBC_ERR_SET(errno == EACCES ? TLIB_ERR_PERMISSION : TLIB_ERR_OPEN);
        return nullptr;
    }
    const bool modeSet = fchmod(fd, mode) == 0;  // not narrowed by the umask
    close(fd);
    if (!modeSet) {
        // Nothing is left at the name when the mode could not be set, so no file with narrower
        // rights stays behind.
        unlink(path.c_str());
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return nullptr;
    }
    TLIBBDB *db = TLIBCBdbOpen(path.c_str(), O_RDWR, duplicates ? 1 : 0);
    if (db == nullptr)
        return nullptr;
    if (TLIBCBdbDeprecatedSet(db, 0) != 0) {
        TLIBCBdbClose(db);
        return nullptr;
    }
    return db;
}

bool Replaced(TLIBBDB *db, const std::string &path)
{
    struct stat held, named;
    if (db == nullptr || db->pDb == nullptr || db->pDb->fd == nullptr)
        return false;
    const int fd = db->pDb->fd(db->pDb);
    // Only a proven difference counts: a missing name or a failed stat gives false, the same
    // answer as an unchanged file.
    if (fd < 0 || fstat(fd, &held) != 0 || lstat(path.c_str(), &named) != 0)
        return false;
    // Inode numbers are unique only within one file system, so the device is compared too.
    return held.st_dev != named.st_dev || held.st_ino != named.st_ino;
}

int StatErrCode(int err)
{
    switch (err) {
    case EACCES:
        return TLIB_ERR_PERMISSION;
    case ENOMEM:
        return TLIB_ERR_OUT_OF_MEMORY;
    case ENOENT:
        return 0x0600;
    default:
        return TLIB_ERR_STAT;
    }
}

RootScope::RootScope() : saved_(geteuid())
{
    // With uid 0 already in effect switched_ stays false, and the destructor has nothing to undo.
    if (saved_ == 0)
        return;
    // A refused switch is only logged; the scope then runs on with the caller's own rights.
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
