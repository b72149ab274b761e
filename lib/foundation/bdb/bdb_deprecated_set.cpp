/*
 * Writes the mark as four little-endian bytes, the length that GetInt32Record insists on when
 * reading.
 */
#include "bdb/bdb_internal.h"
#include "tarv/error.h"

int TLIBCBdbDeprecatedSet(TLIBBDB *db, int value)
{
    if (db == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    unsigned char buf[4];
    tarv::bdb::PutLe32(buf, value);
    return TLIBCBdbSet(db, TLIB_BDB_KEY_DEPRECATED, TLIB_BDB_KEY_DEPRECATED_LEN, buf, sizeof(buf));
}
