/*
 * Opens the user database files as one TARVUSERDB and refreshes the cache on the way.
 * UserDBOpenFiles opens or creates the files and reports whether any are missing.
 * TARVUserDBOpenFile also fills an incomplete set and reopens it, which is how TARVUserDBRebuild
 * makes its temporary set. TARVUserDBOpen serves readers of the cache: a complete set is checked
 * against its sources, while an incomplete one is rebuilt and opened once more.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

bool IsDefaultBase(const char *base) { return strcmp(base, TARV_USER_DB_BASE) == 0; }

TLIBBDB *CreateFresh(const std::string &path, const DbFile &f)
{
    return tarv::bdbcache::CreateFresh(path, f.mode, f.index == TARV_USER_DB_UID);
}

}  // namespace

// Returns 0 when nothing is missing, 1 when the set needs building and -1 on failure. On entry
// *ppDb must be null or an open set, because it is closed once a new set replaces it or a file
// fails.
int UserDBOpenFiles(TARVUSERDB **ppDb, const char *szBase)
{
    if (ppDb == nullptr || szBase == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Zeroed memory makes every handle null, which lets TARVUserDBClose release a set that is only
    // partly opened.
    auto *db = static_cast<TARVUSERDB *>(calloc(1, sizeof(TARVUSERDB)));
    if (db == nullptr) {
        TARV_LOG(LOG_ERR, "errno=%d/%m, malloc failed", errno);
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const bool cache = IsDefaultBase(szBase);
    bool missing = false;
    for (const DbFile &f : kFiles) {
        const std::string path = FilePath(szBase, f);
        if (path.size() >= 4096) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            TARVUserDBClose(db);
            TARVUserDBClose(*ppDb);
            *ppDb = nullptr;
            return -1;
        }
        if (!cache) {
            db->pDb[f.index] = CreateFresh(path, f);
            if (db->pDb[f.index] == nullptr) {
                TARV_LOG(LOG_ERR, "TLIBCBdbOpen [%s] failed. tarverr=0x%04X", path.c_str(), TLIBCErrGet());
                TARVUserDBClose(db);
                TARVUserDBClose(*ppDb);
                *ppDb = nullptr;
                return -1;
            }
            // Files outside the cache are created empty, so the set always counts as missing and
            // TARVUserDBOpenFile goes on to build it.
            missing = true;
            continue;
        }
        // Readers never write the cache: they open it read-only and leave anything
        // untrusted at its name to the rebuild, which renames over it.
        struct stat st;
        // lstat does not follow links, so a link at this name counts as present and goes on to the
        // trust check.
        if (lstat(path.c_str(), &st) != 0) {
            missing = true;
            continue;
        }
        if (!tarv::user::IsTrustedCacheFile(path)) {
            TARV_LOG(LOG_ERR, "%s is not a cache file of root's, so rebuild db.", path.c_str());
            unlink(path.c_str());
            missing = true;
            continue;
        }
        db->pDb[f.index] = TLIBCBdbOpen(path.c_str(), O_RDONLY, f.index == TARV_USER_DB_UID);
        if (db->pDb[f.index] == nullptr && TLIBCErrGet() != TLIB_ERR_PERMISSION)
            missing = true;
        // A file this process may not read stays unopened; it is not missing.
    }
    TARVUserDBClose(*ppDb);
    *ppDb = db;
    return missing ? 1 : 0;
}

int TARVUserDBOpenFile(TARVUSERDB **ppDb, const char *szBase)
{
    if (ppDb == nullptr || szBase == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The new set is put together in a local pointer; until it is complete, the caller's *ppDb
    // stays open and unchanged.
    TARVUSERDB *db = nullptr;
    const int opened = UserDBOpenFiles(&db, szBase);
    if (opened < 0)
        return -1;
    if (opened == 1) {
        if (TARVUserDBBuild(db) != 0) {
            TARVUserDBClose(db);
            return -1;
        }
        // Closing writes the build out; the cache itself is only ever read.
        const int flags = IsDefaultBase(szBase) ? O_RDONLY : O_RDWR;
        for (const DbFile &f : kFiles) {
            if (db->pDb[f.index] == nullptr)
                continue;
            const int closed = TLIBCBdbClose(db->pDb[f.index]);
            const std::string path = FilePath(szBase, f);
            // A failed close also stores null here, so the cleanup below does not close the same
            // handle twice.
            db->pDb[f.index] = closed == 0 ? TLIBCBdbOpen(path.c_str(), flags, f.index == TARV_USER_DB_UID) : nullptr;
            if (db->pDb[f.index] == nullptr) {
                TARV_LOG(LOG_ERR, "TLIBCBdbOpen [%s] failed. tarverr=0x%04X", path.c_str(), TLIBCErrGet());
                TARVUserDBClose(db);
                return -1;
            }
        }
    }
    TARVUserDBClose(*ppDb);
    *ppDb = db;
    return opened;
}

TARVUSERDB *TARVUserDBOpen(void)
{
    TARVUSERDB *db = nullptr;
    const int opened = UserDBOpenFiles(&db, TARV_USER_DB_BASE);
    if (opened < 0)
        return nullptr;
    if (opened == 0) {
        // The result is ignored on purpose of availability: if rebuilding or reopening fails, db
        // still points to an open set, possibly with older data, because TARVUserDBOpenFile swaps
        // it only on success.
        TARVUserDBCheckAndRebuild(&db);
        return db;
    }
    TARVUserDBClose(db);
    // UserDBOpenFiles closes whatever set it is given, so the freed pointer must not reach it.
    db = nullptr;
    TARVUserDBRebuild();
    const int again = UserDBOpenFiles(&db, TARV_USER_DB_BASE);
    if (again == 0) {
        // Another rebuild whose renames crossed this one's may have left two builds' files.
        if (!tarv::bdbcache::OneBuild(db->pDb, TARV_USER_DB_FILE_MAX))
            TARVUserDBCheckAndRebuild(&db);
        return db;
    }
    // Only 1 leaves a set to release; after -1 db is null.
    if (again == 1) {
        TARV_LOG(LOG_ERR, "user db is still not ready after rebuild");
        TARVUserDBClose(db);
    }
    return nullptr;
}

void TARVUserDBClose(TARVUSERDB *pDb)
{
    if (pDb == nullptr)
        return;
    // The reference lets the loop clear the slot itself. The caller's own pointer dangles after
    // the free and must not be used again.
    for (TLIBBDB *&file : pDb->pDb) {
        if (file != nullptr)
            TLIBCBdbClose(file);
        file = nullptr;
    }
    free(pDb);
}
