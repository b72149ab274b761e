/*
 * Reads the mark of a replaced database file; -1 means that the record could not be read.
 */
#include "bdb/bdb_internal.h"
#include "tarv/error.h"

int TLIBCBdbDeprecatedGet(TLIBBDB *db)
{
    if (db == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int32_t value;
    if (tarv::bdb::GetInt32Record(db, TLIB_BDB_KEY_DEPRECATED, TLIB_BDB_KEY_DEPRECATED_LEN, &value) != 0)
        return -1;
    return value;
}
