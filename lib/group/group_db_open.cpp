/*
 * Opens, builds and closes the handle on the group files. For the cache base, GroupDBOpenFiles
 * opens what exists read-only; for another base it creates new files, and it returns 1 when a file
 * still has to be built. TARVGroupDBOpenFile then fills the files itself and reopens them, which
 * is how TARVGroupDBRebuild makes its temporary set. TARVGroupDBOpen instead has the whole set
 * rebuilt and opens it once more.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bdb/cache.h"
#include "common/log.h"
#include "group/group_internal.h"
#include "tarv/error.h"
#include "tarv/group.h"

namespace {

using tarv::group::DbFile;
using tarv::group::Duplicates;
using tarv::group::FilePath;
using tarv::group::kFiles;

bool IsDefaultBase(const char *base) { return strcmp(base, TARV_GROUP_DB_BASE) == 0; }

constexpr mode_t kMode = 0644;

}  // namespace

int GroupDBOpenFiles(TARVGROUPDB **ppDb, const char *szBase)
{
    if (ppDb == nullptr || szBase == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Zeroed, so that the cleanup can tell which files were never opened.
    auto *db = static_cast<TARVGROUPDB *>(calloc(1, sizeof(TARVGROUPDB)));
    if (db == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Failure costs the caller its old handle too: *ppDb is closed and set to null.
    auto fail = [&] {
        TARVGroupDBClose(db);
        TARVGroupDBClose(*ppDb);
        *ppDb = nullptr;
        return -1;
    };
    const bool cache = IsDefaultBase(szBase);
    bool missing = false;
    for (const DbFile &f : kFiles) {
        const std::string path = FilePath(szBase, f);
        if (path.size() >= 4096) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return fail();
        }
        if (!cache) {
            db->pDb[f.index] = tarv::bdbcache::CreateFresh(path, kMode, Duplicates(f));
            if (db->pDb[f.index] == nullptr) {
                TARV_LOG(LOG_ERR, "TLIBCBdbOpen [%s] failed. tarverr=0x%04X", path.c_str(), TLIBCErrGet());
                return fail();
            }
            // New files hold no records yet, so a base other than the cache always reports 1 and
            // gets built.
            missing = true;
            continue;
        }
        // Readers never write the cache: they open it read-only and leave anything
        // untrusted at its name to the rebuild, which renames over it.
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            missing = true;
            continue;
        }
        if (!tarv::bdbcache::IsTrustedCacheFile(path)) {
            TARV_LOG(LOG_ERR, "%s is not a cache file of root's, so rebuild db.", path.c_str());
            unlink(path.c_str());
            missing = true;
            continue;
        }
        db->pDb[f.index] = TLIBCBdbOpen(path.c_str(), O_RDONLY, Duplicates(f));
        if (db->pDb[f.index] == nullptr)
            missing = true;
    }
    TARVGroupDBClose(*ppDb);
    *ppDb = db;
    return missing ? 1 : 0;
}

// Works on a local handle, so unlike GroupDBOpenFiles a failure here leaves *ppDb untouched.
// Success returns 0 for files opened as they stood and 1 for files built by this call.
int TARVGroupDBOpenFile(TARVGROUPDB **ppDb, const char *szBase)
{
    if (ppDb == nullptr || szBase == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TARVGROUPDB *db = nullptr;
    const int opened = GroupDBOpenFiles(&db, szBase);
    if (opened < 0)
        return -1;
    if (opened == 1) {
        if (TARVGroupDBBuild(db) != 0) {
            TARVGroupDBClose(db);
            return -1;
        }
        // Closing writes the build out; the cache itself is only ever read.
        const int flags = IsDefaultBase(szBase) ? O_RDONLY : O_RDWR;
        for (const DbFile &f : kFiles) {
            if (db->pDb[f.index] == nullptr)
                continue;
            // The entry is overwritten whether or not the close succeeds, so the cleanup below
            // never closes the same file twice.
            const int closed = TLIBCBdbClose(db->pDb[f.index]);
            const std::string path = FilePath(szBase, f);
            db->pDb[f.index] = closed == 0 ? TLIBCBdbOpen(path.c_str(), flags, Duplicates(f)) : nullptr;
            if (db->pDb[f.index] == nullptr) {
                TARV_LOG(LOG_ERR, "TLIBCBdbOpen [%s] failed. tarverr=0x%04X", path.c_str(), TLIBCErrGet());
                TARVGroupDBClose(db);
                return -1;
            }
        }
    }
    TARVGroupDBClose(*ppDb);
    *ppDb = db;
    return opened;
}

TARVGROUPDB *TARVGroupDBOpen(void)
{
    TARVGROUPDB *db = nullptr;
    const int opened = GroupDBOpenFiles(&db, TARV_GROUP_DB_BASE);
    if (opened < 0)
        return nullptr;
    if (opened == 0) {
        // The result is not needed: if the check fails, db is still the handle opened above and is
        // returned as it is.
        TARVGroupDBCheckAndRebuild(&db);
        return db;
    }
    TARVGroupDBClose(db);
    db = nullptr;
    // Whether this worked is judged by the second open, which must find every file.
    TARVGroupDBRebuild();
    const int again = GroupDBOpenFiles(&db, TARV_GROUP_DB_BASE);
    if (again == 0) {
        // Another rebuild whose renames crossed this one's may have left two builds' files.
        if (!tarv::bdbcache::OneBuild(db->pDb, TARV_GROUP_DB_FILE_MAX))
            TARVGroupDBCheckAndRebuild(&db);
        return db;
    }
    // After -1 there is nothing to close, as db is already null.
    if (again == 1) {
        TARV_LOG(LOG_ERR, "group db is still not ready after rebuild");
        TARVGroupDBClose(db);
    }
    return nullptr;
}

void TARVGroupDBClose(TARVGROUPDB *pDb)
{
    if (pDb == nullptr)
        return;
    for (TLIBBDB *&file : pDb->pDb) {
        if (file != nullptr)
            TLIBCBdbClose(file);
        file = nullptr;
    }
    free(pDb);
}
