#include "tarv/error.h"
#include "tarv/wins.h"

int TARVWinBdbExpireTimeGet(TLIBBDB *pBdb, void **ppValue)
{
    if (pBdb == nullptr || ppValue == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int cb = 0;
    if (TLIBCBdbGet(pBdb, TARV_WIN_BDB_KEY_EXPIRE, TARV_WIN_BDB_KEY_EXPIRE_LEN, ppValue, &cb) != 0)
        return -1;
    if (cb < 4) {
        // Too short to hold a time: a record of its own kind of failure, which a rebuild mends.
        TLIBCBdbFree(*ppValue);
        *ppValue = nullptr;
        TLIBC_ERR_SET(TLIB_ERR_DB_FORMAT);
        return -1;
    }
    return 0;
}
