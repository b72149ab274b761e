/*
 * Decides whether an open share database handle can still be used and replaces it through ppDb
 * when it can't. File checks come first (presence, ownership, size), then the mark and the
 * smb.conf time read through the handle. Results are 0 for keeping the handle, 1 for a new one and
 * negative for failure.
 */
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <cstring>

#include "bdb/cache.h"
#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace {

int Reopen(TARVSHAREDB **ppDb)
{
    if (TARVShareDBOpen(ppDb, TARV_SHARE_DB_PATH) < 0) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    return 1;
}

int Rebuild(TARVSHAREDB **ppDb)
{
    // The rebuild marks the replaced file through a handle of its own: this one may be
    // read-only.
    if (TARVShareDBRebuild() != 0)
        return -1;
    return Reopen(ppDb);
}

}  // namespace

int TARVShareDBCheckAndRebuild(TARVSHAREDB **ppDb)
{
    if (ppDb == nullptr || *ppDb == nullptr || (*ppDb)->pBdb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    struct stat st;
    if (lstat(TARV_SHARE_DB_PATH, &st) != 0) {
        TARV_LOG(LOG_ERR, "stat(%s) failed, so rebuild db. (errno=%s)", TARV_SHARE_DB_PATH, strerror(errno));
        return Rebuild(ppDb);
    }
    if (!tarv::bdbcache::IsTrustedCacheFile(TARV_SHARE_DB_PATH)) {
        TARV_LOG(LOG_ERR, "%s is not a cache file of root's, so rebuild db.", TARV_SHARE_DB_PATH);
        return Rebuild(ppDb);
    }
    // A file of 8191 bytes is rebuilt, while one of 8192 goes on to the checks made through the
    // handle.
    if (st.st_size <= 8191) {
        TARV_LOG(LOG_ERR, "st_size(%s)=%lld, so rebuild db.", TARV_SHARE_DB_PATH, static_cast<long long>(st.st_size));
        return Rebuild(ppDb);
    }
    TLIBBDB *bdb = (*ppDb)->pBdb;
    const int mark = TLIBCBdbDeprecatedGet(bdb);
    if (mark < 0)
        return -1;
    // Another process has already put a new file in place, so opening that one is enough and no
    // second build is run.
    if (mark == 1 || tarv::bdbcache::Replaced(bdb, TARV_SHARE_DB_PATH))
        return Reopen(ppDb);
    if (mark != 0)
        return mark;

    struct stat conf;
    if (stat(TARV_SHARE_SMB_CONF, &conf) != 0) {
        TLIBC_ERR_SET(tarv::bdbcache::StatErrCode(errno));
        return -1;
    }
    const int need = TLIBCBdbIsNeedToRebuild(bdb, static_cast<int>(conf.st_mtime));
    if (need <= 0)
        return need;
    return Rebuild(ppDb);
}
