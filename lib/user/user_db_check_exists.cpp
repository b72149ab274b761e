/*
 * Answers whether a user name exists, resolving domain names through USERGetRealUsername and
 * looking up all others in the name file of an open set. The stored name is copied out on request.
 * Absence and failure both return 0, so only the error code tells them apart.
 */
#include <cstring>
#include <string>

#include "common/text.h"
#include "tarv/error.h"
#include "tarv/user.h"
#include "user/user_internal.h"

int TARVUserDBCheckExists(TARVUSERDB *pDb, const char *szKey, int cbKey, char *szBuf, int cbBuf)
{
    if (pDb == nullptr || szKey == nullptr || cbKey < 0 || (cbBuf != 0 && szBuf == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    if (TARVUserNameClassGet(szKey) == TARV_USER_NAME_CLASS_DOMAIN) {
        if (szBuf != nullptr && cbBuf > 0)
            return USERGetRealUsername(szKey, szBuf, cbBuf) == 0 ? 1 : 0;
        char stored[1024];
        return USERGetRealUsername(szKey, stored, sizeof stored) == 0 ? 1 : 0;
    }
    std::string value;
    // The stored key includes its NUL, which cbKey leaves out: "BOB" comes with 3 and is looked up
    // with 4 bytes.
    if (tarv::user::GetValue(pDb->pDb[TARV_USER_DB_NAME], szKey, cbKey + 1, &value) != 0) {
        if (TLIBCErrGet() == TLIB_ERR_NOT_FOUND)
            TLIBC_ERR_SET(TLIB_ERR_USER_NOT_FOUND);
        return 0;
    }
    if (szBuf == nullptr || cbBuf == 0)
        return 1;
    const int copied = tarv::CopyStoredName(value, szBuf, static_cast<size_t>(cbBuf));
    if (copied < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return 0;
    }
    return copied;
}
