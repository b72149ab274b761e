/*
 * Converts UTF-8 to UTF-16 in new heap buffers, either as it is or upper-cased by way of
 * TLIBCUnicodeUTF16StrUpper. The caller's UBuffer takes ownership of the result.
 */
#include <unicode/ustring.h>

#include <climits>
#include <cstring>

#include "tarv/error.h"
#include "tarv/unicode.h"
#include "unicode_internal.h"

namespace tarv::unicode {

int Utf8ToUtf16(const char *src, UBuffer &out)
{
    size_t len = strlen(src);
    // 2L + 1 units must stay within ICU's 32-bit lengths.
    if (len > (INT32_MAX - 1) / 2) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // UTF-8 never turns into more UTF-16 units than it has bytes, so the text and its NUL fit.
    int32_t cap = static_cast<int32_t>(2 * len + 1);
    out.reset(static_cast<UChar *>(std::malloc(sizeof(UChar) * cap)));
    if (!out) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    u_strFromUTF8(out.get(), cap, &n, src, static_cast<int32_t>(len), &status);
    if (U_FAILURE(status)) {
        // ICU also fails here on malformed UTF-8.
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        return -1;
    }
    return n;
}

int Utf8ToUpperUtf16(const char *src, UBuffer &out)
{
    UBuffer utf16;
    int n = Utf8ToUtf16(src, utf16);
    if (n < 0)
        return -1;
    // n <= L, so 2n + 1 fits as 2L + 1 did.
    int32_t cap = 2 * n + 1;
    // A raw pointer is used because the upper-casing may move the buffer.
    UChar *upper = static_cast<UChar *>(std::malloc(sizeof(UChar) * cap));
    if (upper == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int len = TLIBCUnicodeUTF16StrUpper(utf16.get(), &upper, cap);
    // Taken over before the length is looked at, so the buffer is owned, and later freed, on
    // failure too.
    out.reset(upper);
    return len;
}

}  // namespace tarv::unicode
