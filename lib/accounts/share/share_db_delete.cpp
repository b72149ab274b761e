/*
 * Removes a share by name, turning the name into its key with the same function that ShareDBStore
 * uses, so both spell it alike.
 */
#include <syslog.h>

#include <string>

#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareDBDelete(TARVSHAREDB *pDb, const char *szName)
{
    if (pDb == nullptr || pDb->pBdb == nullptr || szName == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string key;
    if (tarv::share::ShareKey(szName, &key) != 0) {
        TARV_LOG(LOG_ERR, "TLIBCUnicodeUTF8StrUpper [%s] failed.", szName);
        return -1;
    }
    // The key's size counts its terminating NUL, as it does when the record is stored.
    return TLIBCBdbDelete(pDb->pBdb, key.data(), static_cast<int>(key.size())) == 0 ? 0 : -1;
}
