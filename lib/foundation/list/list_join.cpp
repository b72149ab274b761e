/*
 * Measures the items first, grows the caller's buffer at most once, then copies each item followed
 * by the separator and cuts off the last separator. The buffer must come from malloc, because it
 * may be reallocated or freed here.
 */
#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/log.h"
#include "list_internal.h"
#include "tarv/error.h"

using namespace tarv::list;

int TLIBCSzListJoin(TLIBSZLIST *list, const char *separator, char **pBuf, int *pcbBuf)
{
    if (list == nullptr || separator == nullptr || pBuf == nullptr || *pBuf == nullptr ||
        pcbBuf == nullptr || *pcbBuf < 0) {
        TARV_LOG(LOG_ERR, "Parameter error");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // An empty list returns 0 and leaves the buffer as it was, without even writing a NUL.
    if (list->nItem == 0) {
        return 0;
    }
    const size_t sepLen = strlen(separator);
    std::vector<size_t> lengths;
    try {
        lengths.resize(static_cast<size_t>(list->nItem));
    } catch (const std::bad_alloc &) {
        TARV_LOG(LOG_ERR, "Out of memory!!");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    uint64_t total = 0;
    for (int i = 0; i < list->nItem; ++i) {
        lengths[i] = strlen(StrAt(list, i));
        // Gaps count as empty strings and still get a separator.
        total += lengths[i] + sepLen;
    }
    if (total + 1 > INT32_MAX) {
        TARV_LOG(LOG_ERR, "Out of memory!!");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (static_cast<int64_t>(total + 1) > *pcbBuf) {
        // Grown as TLIBCReallocf does (the string module's, which stands above list).
        char *grown = static_cast<char *>(realloc(*pBuf, total + 1));
        if (grown == nullptr) {
            // A failed realloc leaves the old block allocated, so it is freed and the caller's
            // pointer and size are cleared.
            free(*pBuf);
            TARV_LOG(LOG_ERR, "Out of memory!!");
            *pBuf = nullptr;
            *pcbBuf = 0;
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        *pBuf = grown;
        *pcbBuf = static_cast<int>(total + 1);
    }
    char *out = *pBuf;
    memset(out, 0, static_cast<size_t>(*pcbBuf));
    size_t pos = 0;
    for (int i = 0; i < list->nItem; ++i) {
        memcpy(out + pos, StrAt(list, i), lengths[i]);
        pos += lengths[i];
        memcpy(out + pos, separator, sepLen);
        pos += sepLen;
    }
    // "a" and "bc" with "," give total 5: the NUL at 4 leaves "a,bc", and the return value is 6.
    out[total - sepLen] = '\0';
    return static_cast<int>(total + 1);
}
