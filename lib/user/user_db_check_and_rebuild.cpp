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

using tarv::bdbcache::Replaced;
using tarv::bdbcache::StatErrCode;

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
