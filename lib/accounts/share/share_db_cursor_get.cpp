/*
 * Reads one record at the cursor and unpacks it into the caller's record, whose buffer is reused
 * from call to call.
 */
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareDBCursorGet(TARVSHAREDB *pDb, TARVSHARE **ppShare)
{
    if (pDb == nullptr || pDb->pBdb == nullptr || ppShare == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    void *key = nullptr, *value = nullptr;
    int cbKey = 0, cbValue = 0;
    int rc = TLIBCBdbCursorGet(pDb->pBdb, 1, &key, &cbKey, &value, &cbValue);
    // A walk goes on forward from the record it read.
    if (rc == 0 && (pDb->pBdb->cursorType == TLIB_BDB_CURSOR_FIRST || pDb->pBdb->cursorType == TLIB_BDB_CURSOR_AT))
        pDb->pBdb->cursorType = TLIB_BDB_CURSOR_NEXT;
    // The cursor is already set to go on by now, so a first record that fails to unpack is not
    // read again by the next call.
    if (rc == 0)
        rc = tarv::share::ShareDBUnPackBounded(static_cast<TARVSHAREPACK *>(value), cbValue, ppShare);
    TLIBCBdbFree(key);
    TLIBCBdbFree(value);
    return rc == 0 ? 0 : -1;
}
