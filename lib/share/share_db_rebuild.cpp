#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "bdb/cache.h"
#include "common/error_keep.h"
#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareDBRebuild(void)
{
    // The cache is root's: the build, the mark and the rename run with root's rights.
    tarv::bdbcache::RootScope root;
    char tmp[4096];
    if (snprintf(tmp, sizeof tmp, "%s.%d", TARV_SHARE_DB_TMP_BASE, static_cast<int>(getpid())) >=
        static_cast<int>(sizeof tmp)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // What builds killed part-way left in /tmp goes first.
    tarv::bdbcache::RemoveStaleBuilds(TARV_SHARE_DB_TMP_BASE, {""});
    TARVSHAREDB *fresh = nullptr;
    if (TARVShareDBOpen(&fresh, tmp) < 0) {
        unlink(tmp);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    TARVShareDBClose(fresh);  // everything on file before it moves into place

    // A handle on the file being replaced, to mark it once the new one is in place.
    TLIBBDB *old = tarv::bdbcache::IsTrustedCacheFile(TARV_SHARE_DB_PATH)
                       ? TLIBCBdbOpen(TARV_SHARE_DB_PATH, O_RDWR, 0)
                       : nullptr;
    int rc = 0;
    if (rename(tmp, TARV_SHARE_DB_PATH) != 0) {
        const int err = errno;
        TLIBC_ERR_SET(err == EACCES ? TLIB_ERR_PERMISSION : TLIB_ERR_RENAME);
        unlink(tmp);
        rc = -1;
    }
    if (old != nullptr) {
        tarv::ErrorKeep keep;
        if (rc == 0)
            TLIBCBdbDeprecatedSet(old, 1);
        TLIBCBdbClose(old);
    }
    return rc;
}
