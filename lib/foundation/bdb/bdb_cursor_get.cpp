/*
 * Reads one record through the handle's cursor and hands key and value back in heap buffers. The
 * step comes from the type kept in the handle, which is translated to a seq flag, and the record
 * found goes through TLIBCBdbDbtCopyout, the value unscrambled and the key as it is. The type must
 * be set before the call, and it stays as it was unless a bookkeeping record is skipped.
 */
#include <syslog.h>

#include <cerrno>

#include "bdb/bdb_internal.h"
#include "common/log.h"
#include "tarv/error.h"

namespace {
// 0 stands for an unknown type, which the caller refuses before it touches the database.
unsigned SeqFlag(int type)
{
    switch (type) {
    case TLIB_BDB_CURSOR_AT: return R_CURSOR;
    case TLIB_BDB_CURSOR_FIRST: return R_FIRST;
    case TLIB_BDB_CURSOR_LAST: return R_LAST;
    case TLIB_BDB_CURSOR_NEXT: return R_NEXT;
    case TLIB_BDB_CURSOR_PREV: return R_PREV;
    default: return 0;
    }
}
}  // namespace

int TLIBCBdbCursorGet(TLIBBDB *db, int blSkipBookkeeping, void **pKey, int *pcbKey, void **pValue,
                      int *pcbValue)
{
    if (db == nullptr || db->pDb == nullptr || pKey == nullptr || pcbKey == nullptr ||
        pValue == nullptr || pcbValue == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (;;) {
        // Worked out again in each round, because skipping a record below may have changed the
        // type.
        const unsigned flag = SeqFlag(db->cursorType);
        DBT k{}, v{};
        // Here the key is input as well: *pKey names the place to start and is then overwritten
        // with the key found, so it must be a heap buffer.
        if (flag == R_CURSOR) {
            if (*pKey == nullptr || *pcbKey <= 0) {
                TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
                return -1;
            }
            k.data = *pKey;
            k.size = static_cast<size_t>(*pcbKey);
        } else if (flag == 0) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        errno = 0;
        const int r = db->pDb->seq(db->pDb, &k, &v, flag);
        if (r == -1) {
            const int err = errno;
            TARV_LOG(LOG_ERR, "errno=%d/%m, db->seq failed.", err);
            TLIBC_ERR_SET(tarv::bdb::ReadErrCode(err));
            return -1;
        }
        if (r == 1) {
            TLIBC_ERR_SET(TLIB_ERR_DB_END);
            return -1;
        }
        if (r != 0)
            continue;
        if (TLIBCBdbDbtCopyout(&k, pKey, pcbKey, 0) != 0 ||
            TLIBCBdbDbtCopyout(&v, pValue, pcbValue, 1) != 0)
            return -1;
        if (blSkipBookkeeping && k.size > 0 && static_cast<const char *>(k.data)[0] == '#') {
            // Read on past it; the changed direction stays in the handle.
            if (db->cursorType == TLIB_BDB_CURSOR_FIRST || db->cursorType == TLIB_BDB_CURSOR_AT)
                db->cursorType = TLIB_BDB_CURSOR_NEXT;
            else if (db->cursorType == TLIB_BDB_CURSOR_LAST)
                db->cursorType = TLIB_BDB_CURSOR_PREV;
            continue;
        }
        return 0;
    }
}
