#include <cstring>

#include "tarv/error.h"
#include "tarv/str.h"

int TLIBCStrReplace(char *str, const char *old, const char *newStr, char *dst, int cbDst)
{
    if (str == nullptr || old == nullptr || newStr == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const size_t len = strlen(str);
    const size_t oldLen = strlen(old);
    const size_t newLen = strlen(newStr);
    // The room is checked whether or not old occurs, so a caller learns of a short
    // buffer before the one input that would overflow it comes along.
    const long long need = static_cast<long long>(len) - static_cast<long long>(oldLen) +
                           static_cast<long long>(newLen) + 1;
    if (static_cast<long long>(cbDst) < need) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    char *hit = strstr(str, old);
    if (hit == nullptr) {
        return 0;
    }
    const size_t prefix = static_cast<size_t>(hit - str);
    const size_t tail = len - prefix - oldLen;  // bytes after old, without the NUL
    if (dst == nullptr || dst == str) {
        memmove(str + prefix + newLen, hit + oldLen, tail + 1);
        memcpy(str + prefix, newStr, newLen);
    } else {
        memmove(dst, str, prefix);
        memmove(dst + prefix, newStr, newLen);
        memmove(dst + prefix + newLen, hit + oldLen, tail);
        dst[prefix + newLen + tail] = '\0';
    }
    return 1;
}
