/*
 * Turns a C string into Base64 text of its scrambled bytes, and back. Encrypting scrambles into a
 * heap buffer and encodes that; decrypting decodes into such a buffer and unscrambles into the
 * caller's. Both check the output size before doing any work, and return the caller's buffer on
 * success or nullptr on failure.
 */
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "tarv/crypt.h"
#include "tarv/encoding.h"
#include "tarv/error.h"

namespace {
// Zeroed heap bytes; never empty so that an empty text still has a buffer.
std::unique_ptr<unsigned char[]> ZeroedBuffer(size_t n)
{
    // The trailing () zeroes the array, and nothrow makes a failed allocation a null pointer,
    // which both callers test.
    return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[n + 1]());
}
}  // namespace

char *TLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, int cbEncrypted)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szPlain) || !TLIBC_CHECK_ARG(NULL != szEncrypted))
        return nullptr;
    const size_t len = strlen(szPlain);
    // Four characters for each started group of three bytes, plus the NUL: 5 bytes need 7 / 3 * 4
    // + 1 = 9. The encoder cuts its output short without failing, so the size must be settled
    // here.
    const size_t need = (len + 2) / 3 * 4 + 1;
    if (cbEncrypted < 0 || len > INT_MAX / 2 || static_cast<size_t>(cbEncrypted) < need) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return nullptr;
    }
    auto scrambled = ZeroedBuffer(len);
    if (!scrambled) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // Capacity going in, byte count coming out; a capacity equal to the length is enough.
    int cb = static_cast<int>(len);
    if (TARVBufEncrypt(reinterpret_cast<const unsigned char *>(szPlain), cb, scrambled.get(), &cb) != 0)
        return nullptr;
    // Scrambled bytes may be zero: encode all of them.
    const int ok = TARVEncodingBase64Encode(scrambled.get(), cb, szEncrypted, cbEncrypted, 0, 0);
    memset(scrambled.get(), 0, len);
    return ok ? szEncrypted : nullptr;
}

char *TLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, int cbPlain)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szPlain) || !TLIBC_CHECK_ARG(NULL != szEncrypted))
        return nullptr;
    const size_t len = strlen(szEncrypted);
    // Room for the most that can be decoded plus a NUL: 8 characters need 11 / 4 * 3 + 1 = 7.
    const size_t need = (len + 3) / 4 * 3 + 1;
    if (cbPlain < 0 || len >= INT_MAX || static_cast<size_t>(cbPlain) < need) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return nullptr;
    }
    auto scrambled = ZeroedBuffer(len);
    if (!scrambled) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // The buffer really holds len + 1 bytes; the decoder replaces this capacity with the number it
    // wrote.
    int cb = static_cast<int>(len + 1);
    if (!TARVEncodingBase64Decode(szEncrypted, static_cast<int>(len), scrambled.get(), &cb)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return nullptr;
    }
    // Passing the full capacity makes the cipher zero everything after the text, which terminates
    // szPlain.
    int cbOut = cbPlain;
    const int rc = TARVBufDecrypt(scrambled.get(), cb, reinterpret_cast<unsigned char *>(szPlain), &cbOut);
    memset(scrambled.get(), 0, len);
    return rc == 0 ? szPlain : nullptr;
}
