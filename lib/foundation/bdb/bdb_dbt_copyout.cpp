/*
 * Copies a record out of the database's memory into a heap buffer that the caller owns and may
 * pass in again. *pBuf must be null or come from malloc, since it can be freed or reallocated
 * here.
 */
#include <syslog.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "tarv/bdb.h"
#include "tarv/error.h"
#include "tarv/str.h"

int TLIBCBdbDbtCopyout(const DBT *dbt, void **pBuf, int *pcbBuf, int blUnscramble)
{
    if (dbt == nullptr || pBuf == nullptr || pcbBuf == nullptr || dbt->size > INT_MAX ||
        (dbt->size > 0 && dbt->data == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // An empty record leaves the buffer allocated and reports length 0.
    if (dbt->size == 0) {
        *pcbBuf = 0;
        return 0;
    }
    // A buffer whose size was lost (0 after reading an empty record) is replaced.
    if (*pBuf != nullptr && *pcbBuf <= 0) {
        free(*pBuf);
        *pBuf = nullptr;
    }
    // The capacity is taken from the length of the last record, so after a 100-byte and then a
    // 10-byte record the buffer counts as 10 bytes.
    size_t cbAlloc = *pBuf != nullptr ? static_cast<size_t>(*pcbBuf) : 0;
    if (TLIBCCheckAndRealloc(pBuf, &cbAlloc, dbt->size) != 0) {
        TARV_LOG(LOG_ERR, "TLIBCCheckAndRealloc failed. tarverr=0x%04X",
                 TLIBCErrGet());
        *pcbBuf = 0;
        return -1;
    }
    if (blUnscramble) {
        int cb = cbAlloc > INT_MAX ? INT_MAX : static_cast<int>(cbAlloc);
        if (TLIBCBdbDbtEncode(dbt, *pBuf, &cb) != 0)
            return -1;
    } else {
        memcpy(*pBuf, dbt->data, dbt->size);
    }
    *pcbBuf = static_cast<int>(dbt->size);
    return 0;
}
