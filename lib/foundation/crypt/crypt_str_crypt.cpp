#include <syslog.h>

#include <cstring>

#include "common/rotor.h"
#include "tarv/crypt.h"
#include "tarv/error.h"

namespace {
// Key material of the buffer cipher (the pass phrase is shared with the database scrambler).
constexpr char kBufSalt[] = "tV";
constexpr uint32_t kBufSeed = 123;
}  // namespace

int TARVBufCrypt(const unsigned char *in, int n, unsigned char *out, int *pcbOut)
{
    if (in == nullptr || out == nullptr || pcbOut == nullptr || n < 0) {
        syslog(LOG_ERR, "%s %s(%d): wrong parameters", __FILE_NAME__, "TARVBufCrypt", __LINE__);
        return -1;
    }
    if (*pcbOut < n) {
        syslog(LOG_ERR, "%s %s(%d): iLen is not enough!!", __FILE_NAME__, "TARVBufCrypt", __LINE__);
        return -1;
    }
    tarv::RotorTables tables;
    if (!tarv::RotorBuild(tables, kBufSalt, kBufSeed)) {
        syslog(LOG_ERR, "%s %s(%d): crypt failed", __FILE_NAME__, "TARVBufCrypt", __LINE__);
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        return -1;
    }
    // in and out may be the same buffer, so the input is transformed before the tail is zeroed.
    tarv::RotorTransform(tables, in, static_cast<size_t>(n), out);
    memset(out + n, 0, static_cast<size_t>(*pcbOut - n));
    memset(&tables, 0, sizeof(tables));
    *pcbOut = n;
    return 0;
}

int TARVBufEncrypt(const unsigned char *in, int n, unsigned char *out, int *pcbOut)
{
    return TARVBufCrypt(in, n, out, pcbOut);
}

int TARVBufDecrypt(const unsigned char *in, int n, unsigned char *out, int *pcbOut)
{
    return TARVBufCrypt(in, n, out, pcbOut);
}

int TARVStrCrypt(const char *str, char *out, int *pcbOut)
{
    if (str == nullptr || out == nullptr || pcbOut == nullptr) {
        syslog(LOG_ERR, "%s %s(%d): wrong parameters", __FILE_NAME__, "TARVStrCrypt", __LINE__);
        return -1;
    }
    const size_t len = strlen(str);
    // The zeroed byte after the output terminates it.
    if (*pcbOut < 0 || static_cast<size_t>(*pcbOut) <= len) {
        syslog(LOG_ERR, "%s %s(%d): iLen is not enough!!", __FILE_NAME__, "TARVStrCrypt", __LINE__);
        return -1;
    }
    return TARVBufCrypt(reinterpret_cast<const unsigned char *>(str), static_cast<int>(len),
                        reinterpret_cast<unsigned char *>(out), pcbOut);
}
