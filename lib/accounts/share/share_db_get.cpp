/*
 * Looks a share up by name and unpacks it into the caller's record, reusing or growing that
 * buffer.
 */
#include <string>

#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareDBGet(TARVSHAREDB *pDb, const char *szName, TARVSHARE **ppShare)
{
    if (pDb == nullptr || pDb->pBdb == nullptr || szName == nullptr || ppShare == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string key;
    if (tarv::share::ShareKey(szName, &key) != 0)
        return -1;
    void *value = nullptr;
    int cbValue = 0;
    // Whatever makes the lookup fail is reported as share not found.
    if (TLIBCBdbGet(pDb->pBdb, key.data(), static_cast<int>(key.size()), &value, &cbValue) != 0) {
        TLIBCBdbFree(value);
        TLIBC_ERR_SET(TLIB_ERR_SHARE_NOT_FOUND);
        return -1;
    }
    const int rc = tarv::share::ShareDBUnPackBounded(static_cast<TARVSHAREPACK *>(value), cbValue, ppShare);
    // The strings were copied into the record, so the stored value can go.
    TLIBCBdbFree(value);
    return rc;
}
