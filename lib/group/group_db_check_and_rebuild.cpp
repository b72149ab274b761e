/*
 * Decides whether an open group database can still be used, and replaces the handle when it
 * cannot. The files behind the handle are compared first with what stands at their cache paths,
 * and only then with the modification times of /etc/group and /etc/group_desc. The result is 0
 * when the handle is kept, 1 when *ppDb holds a new one and -1 on failure, in which case the old
 * handle is still open and still the caller's.
 */
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "bdb/cache.h"
#include "common/log.h"
#include "group/group_internal.h"
#include "tarv/error.h"
#include "tarv/group.h"

namespace {

using tarv::group::DbFile;
using tarv::group::FilePath;
using tarv::group::kFiles;

int Reopen(TARVGROUPDB **ppDb) { return TARVGroupDBOpenFile(ppDb, TARV_GROUP_DB_BASE) < 0 ? -1 : 1; }

int Rebuild(TARVGROUPDB **ppDb)
{
    // The rebuild marks the files it replaces itself, through handles of its own: this
    // handle is read-only.
    if (TARVGroupDBRebuild() != 0) {
        TARV_LOG(LOG_ERR, "TARVGroupDBRebuild failed, tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    return Reopen(ppDb);
}

}  // namespace

int TARVGroupDBCheckAndRebuild(TARVGROUPDB **ppDb)
{
    if (ppDb == nullptr || *ppDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TARVGROUPDB *db = *ppDb;
    for (const DbFile &f : kFiles) {
        const std::string path = FilePath(TARV_GROUP_DB_BASE, f);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            TARV_LOG(LOG_ERR, "stat(%s) failed, so rebuild db. (errno=%s)", path.c_str(), strerror(errno));
            return Rebuild(ppDb);
        }
        if (!tarv::bdbcache::IsTrustedCacheFile(path)) {
            TARV_LOG(LOG_ERR, "%s is not a cache file of root's, so rebuild db.", path.c_str());
            return Rebuild(ppDb);
        }
        if (st.st_size <= 8191) {
            TARV_LOG(LOG_ERR, "st_size(%s)=%lld, so rebuild db.", path.c_str(), static_cast<long long>(st.st_size));
            return Rebuild(ppDb);
        }
        TLIBBDB *file = db->pDb[f.index];
        if (file == nullptr)
            return Rebuild(ppDb);
        const int mark = TLIBCBdbDeprecatedGet(file);
        if (mark < 0)
            return -1;
        // TARVGroupDBRebuild marks the old files after its renames, so a marked or replaced file
        // calls for a new open, not for another build.
        if (mark == 1 || tarv::bdbcache::Replaced(file, path))
            return Reopen(ppDb);
    }

    struct Source {
        const char *path;
        TARV_GROUP_DB_FILE file;
    };
    static constexpr Source kSources[] = {
        {tarv::group::kGroup, TARV_GROUP_DB_NAME},
        {tarv::group::kGroupDesc, TARV_GROUP_DB_DESC},
    };
    for (const Source &s : kSources) {
        struct stat st;
        if (stat(s.path, &st) != 0) {
            TLIBC_ERR_SET(tarv::bdbcache::StatErrCode(errno));
            return -1;
        }
        // Neither entry can be null here, since the loop above leaves on a null one.
        const int need = TLIBCBdbIsNeedToRebuild(db->pDb[s.file], static_cast<int>(st.st_mtime));
        if (need < 0)
            return -1;
        if (need == 1)
            return Rebuild(ppDb);
    }
    return 0;
}
