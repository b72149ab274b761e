#include "tarv/encoding.h"

char *TARVEncodingBase64EncodeStatic(const unsigned char *in, int n, int blStopAtNul)
{
    // One buffer per process, valid until the next static call.
    static char s_buf[3072];
    if (in == nullptr)
        return nullptr;
    TARVEncodingBase64Encode(in, n, s_buf, sizeof(s_buf), 0, blStopAtNul);
    return s_buf;
}
