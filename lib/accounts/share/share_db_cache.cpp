#include <cstdio>

#include "bdb/indexed_cache.h"
#include "common/guard.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace tarv::share {

namespace {

constexpr tarv::bdbcache::CacheFile kFile[] = {{0, "", 0644, false}};
constexpr tarv::bdbcache::FreshSource kConf[] = {{TARV_SHARE_SMB_CONF, 0}};

// One file, built from smb.conf: no build stamp; root's share operations change records
// through the default handle, any other process only reads it; a handle is opened again
// through the open of the default database, which rebuilds a missing one itself.
constexpr tarv::bdbcache::CacheSpec kSpec{
    TARV_SHARE_DB_PATH, TARV_SHARE_DB_TMP_BASE, "share db", kFile, 1, nullptr, kConf, 1,
    /*stamped=*/false, /*unreadableStays=*/false, /*rootWrites=*/true, /*dropUntrusted=*/false,
    /*logAllocFailure=*/false, /*logRenameFailure=*/false, /*checkOnOpen=*/false, /*notReadyIsOpenError=*/true,
    tarv::bdbcache::UnopenedFile::kRefused};

int Build(TARVSHAREDB *db)
{
    tarv::FilePtr conf(fopen(TARV_SHARE_SMB_CONF, "re"));
    if (!conf) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    return TARVShareDBBuild(conf.get(), db);
}

int Reopen(TARVSHAREDB **ppDb)
{
    if (TARVShareDBOpen(ppDb, TARV_SHARE_DB_PATH) < 0) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    return 0;
}

TLIBBDB **Slots(TARVSHAREDB *db) { return &db->pBdb; }

constexpr tarv::bdbcache::IndexedCache<TARVSHAREDB> kCache(kSpec, Build, Slots, Reopen);

}  // namespace

const tarv::bdbcache::IndexedCache<TARVSHAREDB> &Cache() { return kCache; }

}  // namespace tarv::share
