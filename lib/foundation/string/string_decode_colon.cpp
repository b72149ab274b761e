/*
 * Turns an escaped list field back into plain text and returns its length without the NUL:
 * "a;,b;;c" becomes "a:b;c" and gives 5.
 */
#include <cstring>

#include "tarv/error.h"
#include "tarv/str.h"

// Stored lists write ":" as ";," and ";" as ";;".
int TLIBCStrDecodeColon(const char *src, char *dst, int cbDst)
{
    if (src == nullptr || dst == nullptr || dst == src) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const size_t len = strlen(src);
    // Decoding never lengthens text, so room for the source is enough.
    if (cbDst < 0 || static_cast<size_t>(cbDst) < len + 1) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    size_t out = 0;
    for (size_t i = 0; i < len; ++i) {
        if (src[i] != ';') {
            dst[out++] = src[i];
            continue;
        }
        // For a ';' at the very end this reads the NUL, which matches neither escape.
        if (src[i + 1] == ',') {
            dst[out++] = ':';
        } else if (src[i + 1] == ';') {
            dst[out++] = ';';
        } else {
            break;  // a broken escape ends the text
        }
        ++i;
    }
    dst[out] = '\0';
    return static_cast<int>(out);
}
