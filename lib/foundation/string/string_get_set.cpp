/*
 * Formats printf-style text into heap strings that grow to fit. TLIBCStrGet starts a new buffer,
 * while TLIBCStrSet reuses the caller's or starts one when given null; both leave the formatting
 * to StrVSet. The caller owns the result and must use it in place of the pointer passed in, which
 * may have been moved or freed.
 */
#include <syslog.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "tarv/error.h"
#include "tarv/str.h"

namespace {

constexpr int kFirstSize = 256;

// Formats into the heap buffer *pszNew of *pcbAlloc bytes, growing it once to the exact
// size. On a formatting or growth failure the buffer is freed, *pszNew is NULL and the
// size 0, so that `buf = TLIBCStrSet(buf, ...)` neither leaks nor keeps a stale size.
int StrVSet(char **pszNew, int *pcbAlloc, int *pLen, const char *format, va_list ap)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pszNew) || !TLIBC_CHECK_ARG(((void *)0) != *pszNew) ||
        !TLIBC_CHECK_ARG(((void *)0) != pcbAlloc) || !TLIBC_CHECK_ARG(0 != *pcbAlloc) ||
        !TLIBC_CHECK_ARG(0 < *pcbAlloc) || !TLIBC_CHECK_ARG(NULL != format)) {
        return -1;
    }
    // The first vsnprintf uses up ap, so the second pass needs its own copy.
    va_list again;
    va_copy(again, ap);
    // vsnprintf returns the length the whole text needs even when it cuts it. A result of 300 in a
    // 256-byte buffer leads to a 301-byte buffer and a second pass.
    int len = vsnprintf(*pszNew, static_cast<size_t>(*pcbAlloc), format, ap);
    if (len >= 0 && len >= *pcbAlloc) {
        if (len == INT_MAX) {
            len = -1;  // the size would not fit the size word
        } else {
            char *grown = static_cast<char *>(realloc(*pszNew, static_cast<size_t>(len) + 1));
            if (grown == nullptr) {
                va_end(again);
                // A failed realloc leaves the old block allocated, so it is freed here.
                free(*pszNew);
                *pszNew = nullptr;
                *pcbAlloc = 0;
                TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
                return -1;
            }
            *pszNew = grown;
            *pcbAlloc = len + 1;
            len = vsnprintf(*pszNew, static_cast<size_t>(*pcbAlloc), format, again);
        }
    }
    va_end(again);
    if (len < 0) {
        free(*pszNew);
        *pszNew = nullptr;
        *pcbAlloc = 0;
        TLIBC_ERR_SET(TLIB_ERR_FORMAT);
        return -1;
    }
    if (pLen != nullptr) {
        *pLen = len;
    }
    return 0;
}

}  // namespace

char *TLIBCStrGet(const char *format, ...)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != format)) {
        return nullptr;
    }
    char *buf = static_cast<char *>(malloc(kFirstSize));
    if (buf == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    int cbBuf = kFirstSize;
    va_list ap;
    va_start(ap, format);
    int rc = StrVSet(&buf, &cbBuf, nullptr, format, ap);
    va_end(ap);
    // After a failure StrVSet has already freed buf, so there is nothing left to release.
    return rc == 0 ? buf : nullptr;
}

char *TLIBCStrSet(char *buf, int *pcbBuf, int *pLen, const char *format, ...)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != format)) {
        return nullptr;
    }
    int localSize = 0;
    // With an existing buf, pcbBuf must point to its real size, because StrVSet rejects a null or
    // non-positive size.
    int *pSize = pcbBuf;
    if (buf == nullptr) {
        buf = static_cast<char *>(malloc(kFirstSize));
        if (buf == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return nullptr;
        }
        // A caller starting from null may leave out the size; a local then serves StrVSet.
        if (pSize == nullptr) {
            pSize = &localSize;
        }
        *pSize = kFirstSize;
    }
    va_list ap;
    va_start(ap, format);
    int rc = StrVSet(&buf, pSize, pLen, format, ap);
    va_end(ap);
    return rc == 0 ? buf : nullptr;
}
