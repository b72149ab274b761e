/*
 * Looks up one key and returns its value unscrambled in a heap buffer. The caller passes a null
 * *pValue or a heap buffer to reuse, and frees it in the end. A missing key gives
 * TLIB_ERR_NOT_FOUND and is not logged, unlike other failures.
 */
#include <syslog.h>

#include <cerrno>

#include "bdb/bdb_internal.h"
#include "common/log.h"
#include "tarv/error.h"

int TLIBCBdbGet(TLIBBDB *db, const void *key, int cbKey, void **pValue, int *pcbValue)
{
    if (db == nullptr || db->pDb == nullptr || key == nullptr || cbKey <= 0 || pValue == nullptr ||
        pcbValue == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    DBT k{const_cast<void *>(key), static_cast<size_t>(cbKey)};
    DBT v{};
    // A stale errno would otherwise be turned into the wrong error code below.
    errno = 0;
    const int r = db->pDb->get(db->pDb, &k, &v, 0);
    if (r == 1) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return -1;
    }
    if (r != 0) {
        const int err = errno;
        TARV_LOG(LOG_ERR, "errno=%d/%m, db->get failed.", err);
        TLIBC_ERR_SET(tarv::bdb::ReadErrCode(err));
        return -1;
    }
    return TLIBCBdbDbtCopyout(&v, pValue, pcbValue, 1);
}
