/*
 * Decodes Base64 text in groups of four characters, using a reverse table derived from
 * Base64CharGet. It stops at a bad character, misplaced padding, an incomplete group or a full
 * buffer. The bytes written up to then are still reported through *pcbOut, and 1 is returned only
 * when the whole input was consumed.
 */
#include <array>

#include "tarv/encoding.h"

// 6-bit value of each alphabet character, -1 for every other byte (bytes above 0x7F
// included); indexed by the unsigned byte.
static const std::array<signed char, 256> &DecodeTable()
{
    // Built on the first call and kept for the life of the process.
    static const std::array<signed char, 256> table = [] {
        std::array<signed char, 256> t;
        t.fill(-1);
        for (unsigned i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(Base64CharGet(i))] = static_cast<signed char>(i);
        return t;
    }();
    return table;
}

int TARVEncodingBase64Decode(const char *in, int n, unsigned char *out, int *pcbOut)
{
    if (in == nullptr || out == nullptr || pcbOut == nullptr)
        return 0;
    const auto &dec = DecodeTable();
    auto value = [&dec](char c) { return static_cast<int>(dec[static_cast<unsigned char>(c)]); };

    const int cap = *pcbOut;
    int written = 0;
    int pos = 0;
    int left = n;
    while (left >= 2) {
        const int a = value(in[pos]);
        const int b = value(in[pos + 1]);
        // '=' is not in the alphabet, so padding in the first two places of a group stops here
        // too.
        if (a < 0 || b < 0 || written >= cap)
            break;
        // For "QUI=", a = 16, b = 20 and c = 8: the first byte is 64 | 1 = 65 and the second is 64
        // | 2 = 66, giving "AB".
        out[written++] = static_cast<unsigned char>((a << 2) | (b >> 4));
        if (left == 2)
            break;  // incomplete group

        if (in[pos + 2] == '=') {
            // Padding only closes the last group.
            if (left != 4 || in[pos + 3] != '=')
                break;
            pos += 4;
            left -= 4;
            continue;
        }
        const int c = value(in[pos + 2]);
        if (c < 0 || written >= cap)
            break;
        out[written++] = static_cast<unsigned char>(((b & 0x0F) << 4) | (c >> 2));
        if (left == 3)
            break;

        if (in[pos + 3] == '=') {
            if (left != 4)
                break;
        } else {
            const int d = value(in[pos + 3]);
            if (d < 0 || written >= cap)
                break;
            out[written++] = static_cast<unsigned char>(((c & 0x03) << 6) | d);
        }
        pos += 4;
        left -= 4;
    }
    *pcbOut = written;
    // A stray single character, or a break above, leaves left above 0 and so reports failure.
    return left == 0 ? 1 : 0;
}
