// Base64: decoding any text stays inside the caller's buffer, and what the encoder writes
// decodes back to the bytes it was given.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tarv/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    // Decode the input as text into an exact buffer of a size taken from its first byte.
    const int room = size > 0 ? data[0] : 0;
    std::vector<unsigned char> out(static_cast<size_t>(room) + 1);
    std::vector<char> text(data, data + size);  // exact, no terminator
    int cb = room;
    const int r = TARVEncodingBase64Decode(text.data(), static_cast<int>(text.size()), out.data(), &cb);
    fuzz::Check(cb >= 0 && cb <= room, "decode wrote outside its buffer");
    fuzz::Check(r == 0 || r == 1, "decode result");

    // Encode the bytes whole into an exact buffer, then decode them back.
    const size_t encodedSize = (size + 2) / 3 * 4 + 1;
    std::vector<char> enc(encodedSize);
    fuzz::Check(TARVEncodingBase64Encode(data, static_cast<int>(size), enc.data(), static_cast<int>(enc.size()), 0, 0) == 1,
                "encode");
    fuzz::Check(strlen(enc.data()) == encodedSize - 1, "encoded length");
    std::vector<unsigned char> back(size + 1);
    int cbBack = static_cast<int>(size);
    fuzz::Check(TARVEncodingBase64Decode(enc.data(), static_cast<int>(encodedSize - 1), back.data(), &cbBack) == 1,
                "decode of encoded text");
    fuzz::Check(static_cast<size_t>(cbBack) == size && memcmp(back.data(), data, size) == 0, "round trip");

    // The static encoders, cut or stopping at a NUL.
    if (size < 2000) {
        const char *s = TARVEncodingBase64EncodeBuf(data, static_cast<int>(size));
        fuzz::Check(s != nullptr && strcmp(s, enc.data()) == 0, "static encoder differs");
        const std::string str(reinterpret_cast<const char *>(data), size);
        TARVEncodingBase64EncodeStr(str.c_str(), static_cast<int>(size));
    }
    std::vector<char> small(static_cast<size_t>(room % 16) + 1);
    TARVEncodingBase64Encode(data, static_cast<int>(size), small.data(), static_cast<int>(small.size()), 0, 1);
    fuzz::Check(strlen(small.data()) < small.size(), "cut output not terminated");
    return 0;
}
