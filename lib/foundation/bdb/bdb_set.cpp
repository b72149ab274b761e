/*
 * Stores one key and value in the database, with the value scrambled first and the key left as it
 * is. Both must be at least one byte long. A key starting with '#' is deleted before the write, so
 * that the put leaves a single record. Failures return -1 with the library error set.
 */
#include <syslog.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "bdb/bdb_internal.h"
#include "common/log.h"
#include "tarv/error.h"

int TLIBCBdbSet(TLIBBDB *db, const void *key, int cbKey, const void *value, int cbValue)
{
    if (db == nullptr || db->pDb == nullptr || key == nullptr || cbKey <= 0 || value == nullptr ||
        cbValue <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::unique_ptr<unsigned char[]> scrambled(new (std::nothrow) unsigned char[cbValue]());
    if (!scrambled) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Encoding goes into a separate buffer, so the caller's value is never altered.
    const DBT plain{const_cast<void *>(value), static_cast<size_t>(cbValue)};
    int cb = cbValue;
    if (TLIBCBdbDbtEncode(&plain, scrambled.get(), &cb) != 0)
        return -1;

    DBT k{const_cast<void *>(key), static_cast<size_t>(cbKey)};
    // Bookkeeping records exist once, also where duplicates are allowed.
    if (static_cast<const char *>(key)[0] == '#') {
        errno = 0;
        // A result of 1 means that the key was not there, which is normal for a first write; only
        // -1 is a failure.
        if (db->pDb->del(db->pDb, &k, 0) == -1) {
            // errno is saved first, since logging may change it before it is mapped to an error
            // code.
            const int err = errno;
            TARV_LOG(LOG_ERR, "errno=%d/%m, db->del failed.", err);
            TLIBC_ERR_SET(tarv::bdb::WriteErrCode(err, TLIB_ERR_DB_DELETE));
            return -1;
        }
    }
    DBT v{scrambled.get(), static_cast<size_t>(cbValue)};
    errno = 0;
    // With no flags, put replaces an existing record, or adds another one where the database was
    // opened for duplicates.
    if (db->pDb->put(db->pDb, &k, &v, 0) != 0) {
        const int err = errno;
        TARV_LOG(LOG_ERR, "errno=%d/%m, db->put failed.", err);
        TLIBC_ERR_SET(tarv::bdb::WriteErrCode(err, TLIB_ERR_DB_WRITE));
        return -1;
    }
    return 0;
}
