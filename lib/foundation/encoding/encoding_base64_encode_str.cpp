/*
 * Encodes into the shared static buffer, stopping at a group of three that starts with NUL.
 */
#include "tarv/encoding.h"

char *TARVEncodingBase64EncodeStr(const char *in, int n)
{
    return TARVEncodingBase64EncodeStatic(reinterpret_cast<const unsigned char *>(in), n, 1);
}
