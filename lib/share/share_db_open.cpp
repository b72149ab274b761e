/*
 * Opens and closes share database handles. The default path opens the existing cache and calls
 * TARVShareDBRebuild when that fails; the rebuild comes back into TARVShareDBOpen with a temporary
 * path, which takes the other branch and fills a new file from smb.conf. That difference in paths
 * is what ends the recursion.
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
#include "common/error_keep.h"
#include "common/guard.h"
#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace {

bool IsDefault(const char *path) { return strcmp(path, TARV_SHARE_DB_PATH) == 0; }

// Root's share operations change records through the default handle; any other process
// only reads the cache.
TLIBBDB *OpenCache()
{
    if (!tarv::bdbcache::IsTrustedCacheFile(TARV_SHARE_DB_PATH)) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return nullptr;
    }
    return TLIBCBdbOpen(TARV_SHARE_DB_PATH, geteuid() == 0 ? O_RDWR : O_RDONLY, 0);
}

// A new database at a name of its own, filled from smb.conf.
TLIBBDB *CreateAndBuild(const char *path)
{
    TLIBBDB *bdb = tarv::bdbcache::CreateFresh(path, 0644, false);
    if (bdb == nullptr) {
        TARV_LOG(LOG_ERR, "TLIBCBdbOpen [%s] failed. tarverr=0x%04X", path, TLIBCErrGet());
        return nullptr;
    }
    tarv::FilePtr conf(fopen(TARV_SHARE_SMB_CONF, "re"));
    if (!conf) {
        TLIBCBdbClose(bdb);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return nullptr;
    }
    // A stack wrapper for the build call only. It must not go to TARVShareDBClose, which would
    // call free() on it.
    TARVSHAREDB holder{bdb};
    if (TARVShareDBBuild(conf.get(), &holder) != 0) {
        tarv::ErrorKeep keep;
        TLIBCBdbClose(bdb);
        return nullptr;
    }
    // A failed close counts as a failed build, because the file is complete only once it is
    // closed.
    if (TLIBCBdbClose(bdb) != 0)
        return nullptr;
    bdb = TLIBCBdbOpen(path, O_RDWR, 0);
    if (bdb == nullptr)
        TARV_LOG(LOG_ERR, "TLIBCBdbOpen [%s] failed. tarverr=0x%04X", path, TLIBCErrGet());
    return bdb;
}

}  // namespace

int TARVShareDBOpen(TARVSHAREDB **ppDb, const char *szPath)
{
    if (ppDb == nullptr || szPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    auto *db = static_cast<TARVSHAREDB *>(calloc(1, sizeof(TARVSHAREDB)));
    if (db == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int result = 0;
    if (!IsDefault(szPath)) {
        // A rebuild file is always made anew, never taken over from a leftover.
        db->pBdb = CreateAndBuild(szPath);
        result = 1;
    } else {
        db->pBdb = OpenCache();
        if (db->pBdb == nullptr) {
            // Missing, or nothing this process may trust: the rebuild renames over it.
            TARVShareDBRebuild();
            // The rebuild's own result is not needed: this second open decides, and also succeeds
            // if another process supplied the file.
            db->pBdb = OpenCache();
            if (db->pBdb == nullptr) {
                TARV_LOG(LOG_ERR, "share db is still not ready after rebuild");
                TLIBC_ERR_SET(TLIB_ERR_OPEN);
            }
        }
    }
    if (db->pBdb == nullptr) {
        free(db);
        return -1;
    }
    // The old handle is closed only after the new one is ready, so a failure leaves the caller's
    // handle as it was. *ppDb must therefore be null or a valid handle on entry.
    TARVShareDBClose(*ppDb);
    *ppDb = db;
    return result;
}

TARVSHAREDB *TARVShareDBOpenDefault(void)
{
    TARVSHAREDB *db = nullptr;
    // If the check fails, the handle opened here is still returned.
    if (TARVShareDBOpen(&db, TARV_SHARE_DB_PATH) == 0)
        TARVShareDBCheckAndRebuild(&db);
    return db;
}

void TARVShareDBClose(TARVSHAREDB *pDb)
{
    if (pDb == nullptr)
        return;
    if (pDb->pBdb != nullptr)
        TLIBCBdbClose(pDb->pBdb);
    free(pDb);
}
