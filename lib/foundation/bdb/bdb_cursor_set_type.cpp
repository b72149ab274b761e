/*
 * Stores the direction for the next TLIBCBdbCursorGet; the database itself is not touched.
 */
#include "tarv/bdb.h"
#include "tarv/error.h"

int TLIBCBdbCursorSetType(TLIBBDB *db, int type)
{
    if (db == nullptr || type < TLIB_BDB_CURSOR_AT || type > TLIB_BDB_CURSOR_PREV) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    db->cursorType = type;
    return 0;
}
