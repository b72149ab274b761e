/*
 * Looks up a key in the name file of an open group database.
 */
#include "group/group_internal.h"
#include "tarv/error.h"
#include "tarv/group.h"

int TARVGroupDBCheckExists(TARVGROUPDB *pDb, const char *szKey, int cbKey, char *szBuf, int cbBuf)
{
    // A null buffer is accepted only together with cbBuf 0. Bad arguments return 0, not -1, with
    // the error set.
    if (pDb == nullptr || szKey == nullptr || cbKey < 0 || (cbBuf != 0 && szBuf == nullptr) ||
        pDb->pDb[TARV_GROUP_DB_NAME] == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    return tarv::bdbcache::StoredNameLookup(pDb->pDb[TARV_GROUP_DB_NAME], szKey, cbKey, TLIB_ERR_GROUP_NOT_FOUND, szBuf,
                                            cbBuf);
}
