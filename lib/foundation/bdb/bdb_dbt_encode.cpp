/*
 * Runs a record's bytes through the rotor tables into a caller's buffer; TLIBCBdbDbtCopyout uses
 * it to unscramble values. The tables are shared by the whole process and built on the first call
 * that gets past the argument checks.
 */
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "common/rotor.h"
#include "tarv/bdb.h"
#include "tarv/error.h"

namespace {
// Key material of the value scrambler; DES uses the first two characters of the salt.
constexpr char kDbSalt[] = "dB7";
constexpr uint32_t kDbSeed = 257;

// Built once per process and kept.
tarv::RotorTables g_tables;
bool g_built = false;
}  // namespace

int TLIBCBdbDbtEncode(const DBT *pDbt, void *ppData, int *pcbData)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pDbt) || !TLIBC_CHECK_ARG(((void *)0) != ppData) ||
        !TLIBC_CHECK_ARG(NULL != pcbData))
        return -1;
    if (pDbt->size > 0 && pDbt->data == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // On entry *pcbData is the capacity of ppData, on success the record's length.
    if (*pcbData < 0 || static_cast<size_t>(*pcbData) < pDbt->size) {
        TARV_LOG(LOG_ERR, "iLen is not enough!!");
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    if (!g_built) {
        if (!tarv::RotorBuild(g_tables, kDbSalt, kDbSeed)) {
            TARV_LOG(LOG_ERR, "crypt failed");
            TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
            return -1;
        }
        // Set only after a successful build, so a failed one is tried again on the next call.
        g_built = true;
    }
    unsigned char *out = static_cast<unsigned char *>(ppData);
    tarv::RotorTransform(g_tables, static_cast<const unsigned char *>(pDbt->data), pDbt->size, out);
    // Clears the unused tail: with a capacity of 10 and a record of 4, bytes 4 to 9 become zero.
    memset(out + pDbt->size, 0, static_cast<size_t>(*pcbData) - pDbt->size);
    *pcbData = static_cast<int>(pDbt->size);
    return 0;
}
