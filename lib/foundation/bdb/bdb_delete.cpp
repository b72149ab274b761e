/*
 * Removes the record of one key and tells a key that is not there from a real failure. Result 1
 * becomes TLIB_ERR_NOT_FOUND without a log line.
 */
#include <syslog.h>

#include <cerrno>

#include "bdb/bdb_internal.h"
#include "common/log.h"
#include "tarv/error.h"

int TLIBCBdbDelete(TLIBBDB *db, const void *key, int cbKey)
{
    if (db == nullptr || db->pDb == nullptr || key == nullptr || cbKey <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    DBT k{const_cast<void *>(key), static_cast<size_t>(cbKey)};
    // Cleared first, so that the code logged below cannot be left over from an earlier call.
    errno = 0;
    const int r = db->pDb->del(db->pDb, &k, 0);
    if (r == 1) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return -1;
    }
    if (r != 0) {
        const int err = errno;
        TARV_LOG(LOG_ERR, "errno=%d/%m, db->del failed.", err);
        TLIBC_ERR_SET(tarv::bdb::WriteErrCode(err, TLIB_ERR_DB_DELETE));
        return -1;
    }
    return 0;
}
