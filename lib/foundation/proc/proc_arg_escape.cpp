/*
 * Puts a backslash before every byte of a string.
 */
#include "tarv/proc.h"

int TLIBCProcArgEscape(const char *src, char *dst, int cbDst)
{
    if (src == nullptr || dst == nullptr || cbDst <= 0)
        return -1;
    int used = 0;
    for (; *src != '\0'; ++src) {
        // Room is needed for two bytes and the terminator: "ab" fits in 5 bytes, not in 4.
        if (used + 2 >= cbDst) {
            dst[used] = '\0';
            return -1;
        }
        dst[used++] = '\\';
        dst[used++] = *src;
    }
    dst[used] = '\0';
    return 0;
}
