/*
 * Stores the sync time as a four-byte record under its own key, encoded by PutLe32 before the
 * write.
 */
#include "bdb/bdb_internal.h"
#include "tarv/error.h"

int TLIBCBdbConfSyncTimeSet(TLIBBDB *db, int syncTime)
{
    if (db == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    unsigned char value[4];
    tarv::bdb::PutLe32(value, syncTime);
    return TLIBCBdbSet(db, TLIB_BDB_KEY_SYNC_TIME, TLIB_BDB_KEY_SYNC_TIME_LEN, value, sizeof(value));
}
