/*
 * Makes sure a heap buffer holds at least cbNeed bytes, updating the caller's pointer and size
 * together. A null buffer is allocated zeroed, whatever size was recorded; a larger one is left
 * alone.
 */
#include <sys/types.h>
#include <syslog.h>

#include <cerrno>
#include <cstdlib>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/str.h"

int TLIBCCheckAndRealloc(void **pBuf, size_t *pcbAlloc, size_t cbNeed)
{
    if (pBuf == nullptr || pcbAlloc == nullptr || cbNeed == 0 ||
        (*pBuf != nullptr && *pcbAlloc == 0)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (*pBuf == nullptr) {
        void *fresh = calloc(1, cbNeed);
        if (fresh == nullptr) {
            TARV_LOG(LOG_ERR, "NULL == *ppData, NULL == malloc(%zd). errno=%d/%m",
                     static_cast<ssize_t>(cbNeed), errno);
            *pcbAlloc = 0;
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        *pBuf = fresh;
        *pcbAlloc = cbNeed;
        return 0;
    }
    // With 64 bytes allocated, a need of 40 changes nothing, while a need of 100 grows the buffer
    // to exactly 100.
    if (*pcbAlloc >= cbNeed) {
        return 0;
    }
    // On failure the old block is already freed, so the caller's pointer and size are cleared
    // below to prevent a second free.
    void *grown = TLIBCReallocf(*pBuf, cbNeed);
    if (grown == nullptr) {
        TARV_LOG(LOG_ERR, "NULL != *ppData, cbNeed=[%zd] > *pcbAlloc=[%zd]. errno=%d/%m",
                 static_cast<ssize_t>(cbNeed), static_cast<ssize_t>(*pcbAlloc),
                 errno);
        *pBuf = nullptr;
        *pcbAlloc = 0;
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    *pBuf = grown;
    *pcbAlloc = cbNeed;
    return 0;
}
