#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/user.h"
#include "user/user_internal.h"

namespace {

using tarv::user::DbFile;
using tarv::user::FilePath;
using tarv::user::kFiles;

// A handle whose file is no longer the one at its name was replaced by a rebuild. The
// B-tree library keeps pages it has read, so a mark written by another process on the
// same file may not show through this handle: the file's identity always does.
bool Replaced(TLIBBDB *db, const std::string &path)
{
    struct stat held, named;
    if (db->pDb->fd == nullptr)
        return false;
    const int fd = db->pDb->fd(db->pDb);
    if (fd < 0 || fstat(fd, &held) != 0 || lstat(path.c_str(), &named) != 0)
        return false;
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

int Reopen(TARVUSERDB **ppDb)
{
    if (TARVUserDBOpenFile(ppDb, TARV_USER_DB_BASE) < 0) {
        TARV_LOG(LOG_ERR, "TARVUserDBOpenFile() Error, TLIBError=(0x%04X)", TLIBCErrGet());
        return -1;
    }
    return 1;
}

int Rebuild(TARVUSERDB **ppDb)
{
    // The rebuild marks the files it replaces deprecated itself, through handles of its
    // own: this handle may be read-only.
    if (TARVUserDBRebuild() != 0) {
        TARV_LOG(LOG_ERR, "TARVUserDBRebuild failed, tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    return Reopen(ppDb);
}

}  // namespace

int TARVUserDBCheckAndRebuild(TARVUSERDB **ppDb)
{
    if (ppDb == nullptr || *ppDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TARVUSERDB *db = *ppDb;
    for (const DbFile &f : kFiles) {
        const std::string path = FilePath(TARV_USER_DB_BASE, f);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            TARV_LOG(LOG_ERR, "stat(%s) failed, so rebuild db. (errno=%s)", path.c_str(), strerror(errno));
            return Rebuild(ppDb);
        }
        if (!tarv::user::IsTrustedCacheFile(path)) {
            TARV_LOG(LOG_ERR, "%s is not a cache file of root's, so rebuild db.", path.c_str());
            return Rebuild(ppDb);
        }
        if (st.st_size <= 8191) {
            TARV_LOG(LOG_ERR, "st_size(%s)=%lld, so rebuild db.", path.c_str(), static_cast<long long>(st.st_size));
            return Rebuild(ppDb);
        }
        TLIBBDB *file = db->pDb[f.index];
        if (file == nullptr)
            continue;  // not readable by this process
        const int mark = TLIBCBdbDeprecatedGet(file);
        if (mark < 0)
            return -1;
        if (mark == 1 || Replaced(file, path))
            return Reopen(ppDb);
    }

    struct Source {
        const char *path;
        TARV_USER_DB_FILE file;
    };
    static constexpr Source kSources[] = {
        {tarv::user::kPasswd, TARV_USER_DB_NAME},
        {tarv::user::kTarvUser, TARV_USER_DB_MISC},
        {tarv::user::kShadow, TARV_USER_DB_SHADOW},
        {tarv::user::kAppPriv, TARV_USER_DB_APPPRIVILEGE},
    };
    for (const Source &s : kSources) {
        struct stat st;
        if (stat(s.path, &st) != 0) {
            TLIBC_ERR_SET(StatErrCode(errno));
            return -1;
        }
        if (db->pDb[s.file] == nullptr)
            continue;
        const int need = TLIBCBdbIsNeedToRebuild(db->pDb[s.file], static_cast<int>(st.st_mtime));
        if (need < 0)
            return -1;
        if (need == 1)
            return Rebuild(ppDb);
    }
    return 0;
}
