/*
 * Writes the part of a string that TrimSpaceView keeps, in place or to out, and returns its
 * length.
 */
#include <cstring>

#include "common/text.h"
#include "tarv/error.h"
#include "tarv/str.h"

int TLIBCStrTrimSpace(char *str, char *out)
{
    if (str == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    size_t len = strlen(str);
    if (out != nullptr && out > str && out < str + len) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const std::string_view kept = tarv::TrimSpaceView(std::string_view(str, len));
    char *dst = out != nullptr ? out : str;
    // out may lie before str and overlap it.
    memmove(dst, kept.data(), kept.size());
    // The NUL goes in after the move: for "  abc" trimmed in place, writing index 3 first would
    // destroy the 'b'.
    dst[kept.size()] = '\0';
    return static_cast<int>(kept.size());
}
