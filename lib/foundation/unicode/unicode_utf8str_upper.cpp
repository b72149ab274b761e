/*
 * Upper-cases UTF-8 text by way of UTF-16 and returns the full length in bytes, without the NUL. A
 * result of cbDst or more means that the text did not fit, and dst is then empty rather than cut.
 * A null dst with cbDst 0 just measures.
 */
#include <unicode/ustring.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/guard.h"
#include "tarv/error.h"
#include "tarv/unicode.h"
#include "unicode_internal.h"

int TLIBCUnicodeUTF8StrUpper(const char *src, char *dst, int cbDst)
{
    using namespace tarv::unicode;
    if (src == nullptr || cbDst < 0 || (dst == nullptr && cbDst > 0)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (*src == '\0') {
        if (cbDst > 0)
            dst[0] = '\0';
        return 0;
    }

    UBuffer upper;
    int n = Utf8ToUpperUtf16(src, upper);
    if (n < 0)
        return -1;
    if (static_cast<int64_t>(n) * 6 + 1 > INT32_MAX) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // A UTF-16 unit takes at most three UTF-8 bytes, so this is always enough.
    int32_t cap = n * 6 + 1;
    tarv::MallocPtr<char> utf8(static_cast<char *>(std::malloc(cap)));
    if (!utf8) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = 0;
    u_strToUTF8(utf8.get(), cap, &len, upper.get(), n, &status);
    if (U_FAILURE(status)) {
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        return -1;
    }
    if (cbDst > 0) {
        // The NUL needs a byte too: length 4 with cbDst 4 does not fit.
        if (len < cbDst)
            memcpy(dst, utf8.get(), static_cast<size_t>(len) + 1);
        else
            dst[0] = '\0';
    }
    return len;
}
