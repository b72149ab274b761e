/*
 * Looks up a share by key and, when given a buffer, copies out one string of the record; 1 means
 * found and copied as asked, 0 anything else.
 */
#include <cstring>

#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareDBCheckExists(TARVSHAREDB *pDb, const char *szKey, int cbKey, char *szBuf, int cbBuf)
{
    if (pDb == nullptr || pDb->pBdb == nullptr || szKey == nullptr || cbKey < 0 || cbBuf < 0 ||
        (cbBuf != 0 && szBuf == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    void *raw = nullptr;
    int cbRaw = 0;
    // Keys are stored with their terminating zero, so a cbKey of 5 looks up 6 bytes.
    if (TLIBCBdbGet(pDb->pBdb, szKey, cbKey + 1, &raw, &cbRaw) != 0) {
        TLIBCBdbFree(raw);
        TLIBC_ERR_SET(TLIB_ERR_SHARE_NOT_FOUND);
        return 0;
    }
    int result = 1;
    if (szBuf != nullptr && cbBuf > 0) {
        const auto *value = static_cast<const unsigned char *>(raw);
        const uint32_t offset = cbRaw >= 8 ? tarv::share::GetLe32(value + 4) : 0;
        // The offset counts from byte 4: with offset 8 in a 20-byte record the string starts at
        // byte 12, and its terminator must lie within the last 8 bytes.
        const size_t from = 4 + static_cast<size_t>(offset);
        const void *nul = cbRaw >= 8 && from < static_cast<size_t>(cbRaw)
                              ? memchr(value + from, '\0', static_cast<size_t>(cbRaw) - from)
                              : nullptr;
        if (nul == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            result = 0;
        } else {
            const size_t n = static_cast<const unsigned char *>(nul) - (value + from);
            if (n + 1 > static_cast<size_t>(cbBuf)) {
                result = 0;
            } else {
                memcpy(szBuf, value + from, n + 1);
            }
        }
    }
    TLIBCBdbFree(raw);
    return result;
}
