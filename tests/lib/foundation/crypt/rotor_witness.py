#!/usr/bin/env python3
"""An independent witness of the library's byte scrambler, for its golden vectors.

It builds the rotor tables as the appliance does (crypt(3) in its DES form keys a seed that
is worked on as a signed 32-bit integer with wrap-around, whose signed remainder picks the
swaps and pairs), transforms the inputs of crypt_test.cpp and prints them in hex.

    python3 rotor_witness.py [PASS_PHRASE]
"""
import ctypes
import ctypes.util
import sys

PASS_PHRASE = b"Tv@x9rK2m"
VARIANTS = {"buffer cipher": (b"tV", 123), "database scrambler": (b"dB7", 257)}

_libcrypt = ctypes.CDLL(ctypes.util.find_library("crypt") or "libcrypt.so.1")
_libcrypt.crypt.restype = ctypes.c_char_p
_libcrypt.crypt.argtypes = [ctypes.c_char_p, ctypes.c_char_p]


def s32(x):
    """x wrapped to a signed 32-bit integer."""
    x &= 0xFFFFFFFF
    return x - (1 << 32) if x & 0x80000000 else x


def c_rem(a, b):
    """The remainder of C's signed division: it takes the sign of a."""
    r = abs(a) % b
    return -r if a < 0 else r


def tables(phrase, salt, seed):
    key = _libcrypt.crypt(phrase, salt[:2])
    assert key is not None and len(key) == 13, key
    k = [c - 256 if c > 127 else c for c in key]  # signed characters
    for i in range(13):
        seed = s32(seed * k[i] + i)
    rotor = list(range(256))
    reflector = [0] * 256
    negative = 0
    for j in range(255, -1, -1):
        seed = s32(5 * seed + k[(255 - j) % 13])
        r = c_rem(seed, 65521)
        negative += r < 0
        ic = (r & 0xFF) % (j + 1)
        rotor[j], rotor[ic] = rotor[ic], rotor[j]
        if j > 0 and reflector[j] == 0:
            ic = ((r >> 8) & 0xFF) % j  # Python's >> on a negative int is arithmetic
            while reflector[ic] != 0:
                ic = (ic + 1) % j
            reflector[j] = ic
            reflector[ic] = j
    inverse = [0] * 256
    for i in range(256):
        inverse[rotor[i]] = i
    return rotor, reflector, inverse, negative


def transform(t, data):
    rotor, reflector, inverse, _ = t
    out = bytearray()
    lo = hi = 0
    for c in data:
        out.append((inverse[(reflector[(rotor[(c + lo) & 0xFF] + hi) & 0xFF] - hi) & 0xFF] - lo) & 0xFF)
        lo += 1
        if lo == 256:
            lo = 0
            hi = (hi + 1) % 256
    return bytes(out)


def pattern(n):
    return bytes((i * 7 + i // 256) & 0xFF for i in range(n))


def main():
    phrase = sys.argv[1].encode() if len(sys.argv) > 1 else PASS_PHRASE
    text = b"Tarvonix stored value \x00\x01\xff"
    big = pattern(272)
    for name, (salt, seed) in VARIANTS.items():
        t = tables(phrase, salt, seed)
        print(f"{name}: {t[3]} of 256 remainders negative")
        print(f"  text      {transform(t, text).hex()}")
        print(f"  big[248:] {transform(t, big)[248:].hex()}")


if __name__ == "__main__":
    main()
