/*
 * Encodes into the shared static buffer without stopping at zero bytes.
 */
#include "tarv/encoding.h"

char *TARVEncodingBase64EncodeBuf(const unsigned char *in, int n)
{
    return TARVEncodingBase64EncodeStatic(in, n, 0);
}
