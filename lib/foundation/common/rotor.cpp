#include "common/rotor.h"

#include <crypt.h>
#include <stdlib.h>

#include <cstring>
#include <memory>
#include <new>

namespace tarv {

namespace {
// Stored values of every appliance are scrambled with this phrase; it is the default of
// the setting and must stay as it is.
constexpr char kBuiltInPassPhrase[] = "Tv@x9rK2m";
constexpr std::size_t kDesHashLen = 13;
}  // namespace

const char *ScramblerPassPhrase()
{
    const char *phrase = secure_getenv("TARV_SCRAMBLER_PASSPHRASE");
    return (phrase != nullptr && phrase[0] != '\0') ? phrase : kBuiltInPassPhrase;
}

bool RotorBuild(RotorTables &t, const char *salt, uint32_t seed)
{
    std::memset(&t, 0, sizeof(t));

    // crypt_r keeps the static buffer of a caller's own crypt() call intact.
    std::unique_ptr<crypt_data> data(new (std::nothrow) crypt_data());
    if (!data)
        return false;
    const char *hash = crypt_r(ScramblerPassPhrase(), salt, data.get());
    if (hash == nullptr || hash[0] == '*' || std::strlen(hash) != kDesHashLen)
        return false;
    signed char key[kDesHashLen];
    std::memcpy(key, hash, kDesHashLen);
    std::memset(data.get(), 0, sizeof(crypt_data));

    // The seed is a signed 32-bit integer that wraps: it is multiplied and added as unsigned
    // (wrapping without overflow) and read back as signed, so its remainder may be negative
    // and its shift is arithmetic, as stored data of every appliance was made.
    for (std::size_t i = 0; i < kDesHashLen; ++i)
        seed = seed * static_cast<uint32_t>(static_cast<int32_t>(key[i])) + static_cast<uint32_t>(i);

    for (int i = 0; i < 256; ++i)
        t.rotor[i] = static_cast<unsigned char>(i);

    for (int k = 255; k >= 0; --k) {
        seed = 5 * seed + static_cast<uint32_t>(static_cast<int32_t>(key[(255 - k) % kDesHashLen]));
        const int32_t r = static_cast<int32_t>(seed) % 65521;
        // r & 0xFF and the byte of r >> 8 are taken from the two's-complement value.
        unsigned ic = static_cast<unsigned>(r & 0xFF) % static_cast<unsigned>(k + 1);
        std::swap(t.rotor[k], t.rotor[ic]);
        // The unpaired entries below k are even in number, so entry 0 is paired before k is 0.
        if (k > 0 && t.reflector[k] == 0) {
            ic = static_cast<unsigned>((r >> 8) & 0xFF) % static_cast<unsigned>(k);
            while (t.reflector[ic] != 0)
                ic = (ic + 1) % static_cast<unsigned>(k);
            t.reflector[k] = static_cast<unsigned char>(ic);
            t.reflector[ic] = static_cast<unsigned char>(k);
        }
    }
    for (int i = 0; i < 256; ++i)
        t.inverse[t.rotor[i]] = static_cast<unsigned char>(i);
    std::memset(key, 0, sizeof(key));
    return true;
}

void RotorTransform(const RotorTables &t, const unsigned char *in, std::size_t n, unsigned char *out)
{
    unsigned lo = 0, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned c = in[i];
        out[i] = static_cast<unsigned char>(
            t.inverse[(t.reflector[(t.rotor[(c + lo) & 0xFF] + hi) & 0xFF] - hi) & 0xFF] - lo);
        if (++lo == 256) {
            lo = 0;
            if (++hi == 256)
                hi = 0;
        }
    }
}

}  // namespace tarv
