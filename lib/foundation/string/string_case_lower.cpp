/*
 * Lowers the ASCII letters A to Z, in place when dst is null and otherwise into the caller's
 * buffer. Other bytes, those of multi-byte UTF-8 characters included, pass through unchanged.
 */
#include <cstring>

#include "tarv/error.h"
#include "tarv/str.h"

char *TLIBCStrCaseLower(char *src, int /*reserved*/, char *dst, int cbDst)
{
    if (src == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    const size_t len = strlen(src);
    if (dst != nullptr && (cbDst < 0 || static_cast<size_t>(cbDst) < len + 1)) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return nullptr;
    }
    char *out = dst != nullptr ? dst : src;
    // The loop includes index len so that the NUL is copied too.
    for (size_t i = 0; i <= len; ++i) {
        const char c = src[i];
        out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}
