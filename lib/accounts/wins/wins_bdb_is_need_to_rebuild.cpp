/*
 * Tells from the expiry record in a database whether it must be rebuilt, 1 for yes and 0 for no; a
 * null database or another read error also gives 0.
 */
#include <cstdint>
#include <ctime>

#include "tarv/error.h"
#include "tarv/wins.h"

int TARVWinBdbIsNeedToRebuild(TLIBBDB *pBdb)
{
    const int64_t now = time(nullptr);
    if (pBdb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    void *value = nullptr;
    if (TARVWinBdbExpireTimeGet(pBdb, &value) != 0) {
        TLIBCBdbFree(value);
        // No record, or one too short to hold a time: the database is built anew.
        const int code = TLIBCErrGet();
        return code == TLIB_ERR_NOT_FOUND || code == TLIB_ERR_DB_FORMAT ? 1 : 0;
    }
    const auto *b = static_cast<const unsigned char *>(value);
    // The time is stored as four bytes, lowest first, whatever the host's byte order: 10 27 00 00
    // in hex is 10000.
    const int32_t stored =
        static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
    TLIBCBdbFree(value);
    // Unsigned on purpose of the comparison: a time 10 seconds ahead of the clock gives
    // 4294967286, not -10.
    const auto age = static_cast<uint32_t>(now - stored);
    return age > TARV_WIN_LIST_EXPIRE_SEC ? 1 : 0;
}
