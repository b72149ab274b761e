/*
 * Maps the low six bits to a Base64 character; higher bits are ignored, so callers need not mask.
 */
#include "tarv/encoding.h"

char Base64CharGet(unsigned int value)
{
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    return kAlphabet[value & 0x3F];
}
