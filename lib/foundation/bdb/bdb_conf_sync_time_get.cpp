/*
 * Hands out the stored sync time as four little-endian bytes in a malloc'ed buffer that passes to
 * the caller. *pValue is written only on success, so a -1 leaves nothing to free.
 */
#include <cstdlib>

#include "bdb/bdb_internal.h"
#include "tarv/error.h"

int TLIBCBdbConfSyncTimeGet(TLIBBDB *db, void **pValue)
{
    if (db == nullptr || pValue == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int32_t t;
    if (tarv::bdb::GetInt32Record(db, TLIB_BDB_KEY_SYNC_TIME, TLIB_BDB_KEY_SYNC_TIME_LEN, &t) != 0)
        return -1;
    auto *buf = static_cast<unsigned char *>(malloc(4));
    if (buf == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    tarv::bdb::PutLe32(buf, t);
    *pValue = buf;
    return 0;
}
