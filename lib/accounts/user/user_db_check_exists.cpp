/*
 * Tells whether a user name is known, and can hand back its stored spelling. Domain names are
 * resolved by USERGetRealUsername; names of other classes are looked up in the name file.
 */
#include "tarv/error.h"
#include "tarv/user.h"
#include "user/user_internal.h"

int TARVUserDBCheckExists(TARVUSERDB *pDb, const char *szKey, int cbKey, char *szBuf, int cbBuf)
{
    // A null buffer is accepted when its size is 0. Bad parameters also return 0, so the error
    // code must tell them from an unknown name.
    if (pDb == nullptr || szKey == nullptr || cbKey < 0 || (cbBuf != 0 && szBuf == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    if (TARVUserNameClassGet(szKey) == TARV_USER_NAME_CLASS_DOMAIN) {
        if (szBuf != nullptr && cbBuf > 0)
            return USERGetRealUsername(szKey, szBuf, cbBuf) == 0 ? 1 : 0;
        // The resolver needs somewhere to write, so without a caller's buffer the name goes here
        // and is dropped.
        char stored[1024];
        return USERGetRealUsername(szKey, stored, sizeof stored) == 0 ? 1 : 0;
    }
    return tarv::bdbcache::StoredNameLookup(pDb->pDb[TARV_USER_DB_NAME], szKey, cbKey, TLIB_ERR_USER_NOT_FOUND, szBuf,
                                            cbBuf);
}
