/*
 * Encodes bytes as padded Base64 into a buffer it first zeroes. A short buffer is no failure:
 * output ends after the last whole group that fits and 1 is still returned, so callers must size
 * it beforehand.
 */
#include <cstring>

#include "tarv/encoding.h"

int TARVEncodingBase64Encode(const unsigned char *in, int n, char *out, int cbOut, int reserved,
                             int blStopAtNul)
{
    (void)reserved;
    if (in == nullptr || out == nullptr)
        return 0;
    if (cbOut <= 0)
        return 1;
    memset(out, 0, static_cast<size_t>(cbOut));

    int pos = 0;
    for (int i = 0; i < n; i += 3) {
        // Only the first byte of each group of three is tested; a NUL elsewhere is encoded.
        if (blStopAtNul && in[i] == '\0')
            break;
        // Four characters and the terminating NUL must still fit.
        if (cbOut - pos < 5)
            break;
        const int left = n - i;
        const unsigned b0 = in[i];
        const unsigned b1 = left > 1 ? in[i + 1] : 0;
        const unsigned b2 = left > 2 ? in[i + 2] : 0;
        out[pos++] = Base64CharGet(b0 >> 2);
        // Base64CharGet drops the surplus high bits: the single byte 65 gives 16 and 1040 & 63 =
        // 16, hence "QQ==".
        out[pos++] = Base64CharGet((b0 << 4) | (b1 >> 4));
        out[pos++] = left > 1 ? Base64CharGet((b1 << 2) | (b2 >> 6)) : '=';
        out[pos++] = left > 2 ? Base64CharGet(b2) : '=';
    }
    out[pos] = '\0';
    return 1;
}
