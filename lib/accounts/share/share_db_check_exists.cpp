/*
 * Looks a record up under a ready-made key and can copy out the name packed inside it. It answers
 * 1 or 0, and 0 also stands for bad arguments, a malformed record and a buffer that is too small.
 */
#include <cstring>
#include <string>

#include "bdb/indexed_cache.h"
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
    std::string stored;
    // cbKey leaves out the terminating NUL, which belongs to the stored key: PHOTO is passed as 5
    // and looked up with 6 bytes.
    if (tarv::bdbcache::GetStored(pDb->pBdb, szKey, cbKey + 1, &stored) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_SHARE_NOT_FOUND);
        return 0;
    }
    if (szBuf == nullptr || cbBuf == 0)
        return 1;
    // The packed record's name: at the offset its second word gives, past the first.
    const auto *value = reinterpret_cast<const unsigned char *>(stored.data());
    const size_t cbRaw = stored.size();
    const uint32_t offset = cbRaw >= 8 ? tarv::share::GetLe32(value + 4) : 0;
    const size_t from = 4 + static_cast<size_t>(offset);
    const void *nul = cbRaw >= 8 && from < cbRaw ? memchr(value + from, '\0', cbRaw - from) : nullptr;
    if (nul == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return 0;
    }
    const size_t n = static_cast<const unsigned char *>(nul) - (value + from);
    // The NUL needs room too: photo has n = 5 and needs a cbBuf of at least 6.
    if (n + 1 > static_cast<size_t>(cbBuf))
        return 0;
    memcpy(szBuf, value + from, n + 1);
    return 1;
}
