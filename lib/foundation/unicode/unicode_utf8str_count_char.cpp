/*
 * Counts the code points of UTF-8 text by way of UTF-16; a character stored as a surrogate pair
 * counts once.
 */
#include <unicode/ustring.h>

#include "tarv/error.h"
#include "tarv/unicode.h"
#include "unicode_internal.h"

int TLIBCUnicodeUTF8StrCountChar(const char *s)
{
    using namespace tarv::unicode;
    if (s == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    UBuffer utf16;
    int n = Utf8ToUtf16(s, utf16);
    if (n < 0)
        return -1;
    return u_countChar32(utf16.get(), n);
}
