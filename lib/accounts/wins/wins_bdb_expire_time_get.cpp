#include "tarv/error.h"
#include "tarv/wins.h"

int TARVWinBdbExpireTimeGet(TLIBBDB *pBdb, void **ppValue)
{
    if (pBdb == nullptr || ppValue == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int cb = 0;
    return TLIBCBdbGet(pBdb, TARV_WIN_BDB_KEY_EXPIRE, TARV_WIN_BDB_KEY_EXPIRE_LEN, ppValue, &cb) == 0 && cb >= 4
               ? 0
               : -1;
}
