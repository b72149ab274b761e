/*
 * Opens and closes handles through the shared cache object, with one route for the default path
 * and another for a rebuild file.
 */
#include <cstring>

#include "bdb/indexed_cache.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareDBOpen(TARVSHAREDB **ppDb, const char *szPath)
{
    if (ppDb == nullptr || szPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A rebuild file is always made anew, never taken over from a leftover.
    if (strcmp(szPath, TARV_SHARE_DB_PATH) != 0)
        return tarv::share::Cache().OpenFile(ppDb, szPath);
    TARVSHAREDB *db = tarv::share::Cache().Open();
    if (db == nullptr)
        return -1;
    // The old handle is closed only once the new one is open, so a failure leaves the caller's
    // handle as it was.
    TARVShareDBClose(*ppDb);
    *ppDb = db;
    return 0;
}

TARVSHAREDB *TARVShareDBOpenDefault(void)
{
    TARVSHAREDB *db = nullptr;
    // The check gets db by address, so what it holds afterwards is returned.
    if (TARVShareDBOpen(&db, TARV_SHARE_DB_PATH) == 0)
        TARVShareDBCheckAndRebuild(&db);
    return db;
}

void TARVShareDBClose(TARVSHAREDB *pDb) { tarv::share::Cache().Close(pDb); }
