#include <cstdlib>
#include <string>

#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace tarv::share {

int ShareDBStore(TARVSHAREDB *pDb, const char *szOldName, const TARVSHARE *pShare)
{
    if (pDb == nullptr || pDb->pBdb == nullptr || pShare == nullptr || pShare->szName == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A share under a reserved name would be dumped as a second [global] (or [home],
    // [printers]), and the next build would store it over the real one.
    if (TARVShareSectionTypeGet(pShare->szName) != TARV_SHARE_SECTION_SHARE) {
        TLIBC_ERR_SET(TLIB_ERR_SHARE_NAME);
        return -1;
    }
    std::string key;
    if (ShareKey(pShare->szName, &key) != 0)
        return -1;
    // The record is made ready first, so that a bad one never costs the old share.
    TARVSHARE *normal = TARVShareAlloc(pShare);
    if (normal == nullptr)
        return -1;
    TARVSHAREPACK *pack = TARVShareDBPack(normal);
    TARVShareFree(normal);
    if (pack == nullptr)
        return -1;
    if (szOldName != nullptr) {
        TARVShareDBDelete(pDb, szOldName);  // a rename or a replacement
    } else if (TARVShareDBCheckExists(pDb, key.data(), static_cast<int>(key.size()) - 1, nullptr, 0) == 1) {
        free(pack);
        TLIBC_ERR_SET(TLIB_ERR_SHARE_EXISTS);
        return -1;
    }
    const int total = static_cast<int>(GetLe32(pack + 44));
    const int rc = TLIBCBdbSet(pDb->pBdb, key.data(), static_cast<int>(key.size()), pack, total);
    free(pack);
    return rc == 0 ? 0 : -1;
}

}  // namespace tarv::share

int TARVShareDBSet(TARVSHAREDB *pDb, const char *szOldName, const TARVSHARE *pShare)
{
    // A new share named as a section that is no record ([homes] without a path ...) would
    // be written beside it, and Samba would take the two for one share.
    if (szOldName == nullptr && pDb != nullptr && pDb->pBdb != nullptr && pShare != nullptr &&
        pShare->szName != nullptr) {
        const int kept = tarv::share::KeptSectionNamed(pDb->pBdb, pShare->szName);
        if (kept != 0) {
            if (kept == 1)
                TLIBC_ERR_SET(TLIB_ERR_SHARE_EXISTS);
            return -1;
        }
    }
    return tarv::share::ShareDBStore(pDb, szOldName, pShare);
}
