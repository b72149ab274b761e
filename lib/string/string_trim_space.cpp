/*
 * Trims blanks from both ends of a string, in place or into out, then strips one enclosing pair of
 * double quotes and returns the new length.
 */
#include <cstring>

#include "tarv/error.h"
#include "tarv/str.h"

namespace {

bool IsTrimSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

}  // namespace

int TLIBCStrTrimSpace(char *str, char *out)
{
    if (str == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    size_t len = strlen(str);
    // Writing to out == str is fine, but a start further inside the text is refused.
    if (out != nullptr && out > str && out < str + len) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    size_t begin = 0;
    size_t end = len;
    while (begin < end && IsTrimSpace(str[begin])) {
        ++begin;
    }
    while (end > begin && IsTrimSpace(str[end - 1])) {
        --end;
    }
    // Needing two characters stops a lone quote from counting as both ends. Blanks inside the
    // quotes stay.
    if (end - begin >= 2 && str[begin] == '"' && str[end - 1] == '"') {
        ++begin;
        --end;
    }
    char *dst = out != nullptr ? out : str;
    // out may lie before str and overlap it.
    memmove(dst, str + begin, end - begin);
    dst[end - begin] = '\0';
    return static_cast<int>(end - begin);
}
