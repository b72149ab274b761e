/*
 * Tells whether the stored sync time differs from the caller's: 1 if so, 0 if equal, -1 on error.
 */
#include "bdb/bdb_internal.h"
#include "tarv/error.h"

int TLIBCBdbIsNeedToRebuild(TLIBBDB *db, int syncTime)
{
    if (db == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int32_t stored;
    if (tarv::bdb::GetInt32Record(db, TLIB_BDB_KEY_SYNC_TIME, TLIB_BDB_KEY_SYNC_TIME_LEN, &stored) != 0)
        return -1;
    // Any difference counts, so a stored time later than the caller's also gives 1.
    return stored != syncTime ? 1 : 0;
}
