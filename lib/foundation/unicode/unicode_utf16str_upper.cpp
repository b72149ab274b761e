/*
 * Upper-cases NUL-terminated UTF-16 text by the rules of the process locale and returns its
 * length. The destination must be a malloc'ed buffer, since it is reallocated when too small, and
 * capacity counts units, not bytes. On failure *pDst still points to a valid buffer that the
 * caller owns.
 */
#include <unicode/ustring.h>

#include <cstdlib>
#include <string>

#include "tarv/error.h"
#include "tarv/unicode.h"

int TLIBCUnicodeUTF16StrUpper(const UChar *src, UChar **pDst, int capacity)
{
    if (src == nullptr || pDst == nullptr || *pDst == nullptr || capacity <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *locale = nullptr;
    if (TLIBCUnicodeGetLocale(nullptr, &locale) < 0)
        return -1;

    // Growing the buffer would free a source that lives inside it.
    std::u16string copy;
    if (src >= *pDst && src < *pDst + capacity) {
        try {
            copy.assign(src, src + u_strlen(src));
        } catch (const std::bad_alloc &) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        src = copy.c_str();
    }

    // On overflow u_strToUpper still returns the full length, so a second pass fits. "ß" with
    // capacity 1 needs 2 units: the buffer grows to 3 and the next pass returns 2.
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t len = u_strToUpper(*pDst, capacity, src, -1, locale, &status);
        if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) {
            TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
            return -1;
        }
        // A result that fills the buffer exactly has no room for its NUL.
        if (len < capacity)
            return len;
        // Past this point len + 1 cannot overflow.
        if (len >= INT32_MAX) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        UChar *grown = static_cast<UChar *>(std::realloc(*pDst, sizeof(UChar) * (len + 1)));
        if (grown == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        *pDst = grown;
        capacity = len + 1;
    }
}
