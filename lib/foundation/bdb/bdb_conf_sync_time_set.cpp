#include <syslog.h>

#include <cerrno>

#include "bdb/bdb_internal.h"
#include "common/log.h"
#include "tarv/error.h"

int TLIBCBdbConfSyncTimeSet(TLIBBDB *db, int syncTime)
{
    if (db == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    unsigned char value[4];
    tarv::bdb::PutLe32(value, syncTime);
    if (TLIBCBdbSet(db, TLIB_BDB_KEY_SYNC_TIME, TLIB_BDB_KEY_SYNC_TIME_LEN, value, sizeof(value)) != 0)
        return -1;
    // Other handles judge the cache by this time. Until the B-tree writes its pages they
    // read the old time, take the cache for stale and rebuild it under the writer, whose
    // later changes then go to a file nobody opens any more.
    errno = 0;
    if (db->pDb->sync(db->pDb, 0) != 0) {
        const int err = errno;
        TARV_LOG(LOG_ERR, "errno=%d/%m, db->sync failed.", err);
        TLIBC_ERR_SET(tarv::bdb::WriteErrCode(err, TLIB_ERR_DB_WRITE));
        return -1;
    }
    return 0;
}
