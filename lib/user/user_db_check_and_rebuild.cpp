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

// Rounds of rebuilding before a set that keeps coming out of two builds is given up: only
// rebuilds of other processes whose renames cross this one's make it so.
constexpr int kRounds = 3;

bool Whole(const TARVUSERDB *db) { return tarv::bdbcache::OneBuild(db->pDb, TARV_USER_DB_FILE_MAX); }

int Rebuild(TARVUSERDB **ppDb, int round);

// The set at its name, opened anew; one that holds files of two builds is built again.
int Reopen(TARVUSERDB **ppDb, int round)
{
    if (TARVUserDBOpenFile(ppDb, TARV_USER_DB_BASE) < 0) {
        TARV_LOG(LOG_ERR, "TARVUserDBOpenFile() Error, TLIBError=(0x%04X)", TLIBCErrGet());
        return -1;
    }
    if (Whole(*ppDb))
        return 1;
    if (round >= kRounds) {
        TARV_LOG(LOG_ERR, "%s still holds files of two builds", TARV_USER_DB_BASE);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    TARV_LOG(LOG_ERR, "%s holds files of two builds, so rebuild db.", TARV_USER_DB_BASE);
    return Rebuild(ppDb, round + 1);
}

int Rebuild(TARVUSERDB **ppDb, int round)
{
    // The rebuild marks the files it replaces deprecated itself, through handles of its
    // own: this handle may be read-only.
    if (TARVUserDBRebuild() != 0) {
        TARV_LOG(LOG_ERR, "TARVUserDBRebuild failed, tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    return Reopen(ppDb, round);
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
            return Rebuild(ppDb, 1);
        }
        if (!tarv::user::IsTrustedCacheFile(path)) {
            TARV_LOG(LOG_ERR, "%s is not a cache file of root's, so rebuild db.", path.c_str());
            return Rebuild(ppDb, 1);
        }
        if (st.st_size <= 8191) {
            TARV_LOG(LOG_ERR, "st_size(%s)=%lld, so rebuild db.", path.c_str(), static_cast<long long>(st.st_size));
            return Rebuild(ppDb, 1);
        }
        TLIBBDB *file = db->pDb[f.index];
        if (file == nullptr)
            continue;  // not readable by this process
        const int mark = TLIBCBdbDeprecatedGet(file);
        if (mark < 0)
            return -1;
        if (mark == 1 || Replaced(file, path))
            return Reopen(ppDb, 0);
    }

    // A rebuild cut off between two of its renames leaves files of two builds, which no
    // source time tells: the uid file may be older than the name file beside it.
    if (!Whole(db)) {
        TARV_LOG(LOG_ERR, "%s holds files of two builds, so rebuild db.", TARV_USER_DB_BASE);
        return Rebuild(ppDb, 1);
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
            return Rebuild(ppDb, 1);
    }
    return 0;
}
