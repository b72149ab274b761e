// The one-rotor byte machine behind the buffer cipher and the database value scrambler.
#ifndef TARV_LIB_COMMON_ROTOR_H
#define TARV_LIB_COMMON_ROTOR_H

#include <cstddef>
#include <cstdint>

namespace tarv {

struct RotorTables {
    unsigned char rotor[256];      // a permutation
    unsigned char reflector[256];  // an involution of byte pairs
    unsigned char inverse[256];    // the rotor's inverse
};

// The scrambler's pass phrase: the setting TARV_SCRAMBLER_PASSPHRASE from the environment
// when it is set and not empty, else the built-in phrase every appliance uses. Changing it
// makes data scrambled with the old phrase unreadable. Never log it.
const char *ScramblerPassPhrase();

// Keys the tables from crypt(pass phrase, salt) in its DES form and the variant's initial
// seed. False when crypt gives no DES answer.
bool RotorBuild(RotorTables &t, const char *salt, uint32_t seed);

// Transforms n bytes (in and out may be the same buffer); applying it twice restores them.
void RotorTransform(const RotorTables &t, const unsigned char *in, std::size_t n, unsigned char *out);

}  // namespace tarv

#endif
