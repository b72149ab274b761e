/*
 * Looks up a group in the name file and, if a buffer is given, copies out its stored name. Failure
 * and absence both return 0, told apart by the error code.
 */
#include <cstdlib>
#include <string>

#include "common/text.h"
#include "tarv/error.h"
#include "tarv/group.h"

int TARVGroupDBCheckExists(TARVGROUPDB *pDb, const char *szKey, int cbKey, char *szBuf, int cbBuf)
{
    if (pDb == nullptr || szKey == nullptr || cbKey < 0 || (cbBuf != 0 && szBuf == nullptr) ||
        pDb->pDb[TARV_GROUP_DB_NAME] == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    void *raw = nullptr;
    int cbRaw = 0;
    // Keys are stored with their NUL, so a 6-character name is looked up as 7 bytes and szKey must
    // be terminated at cbKey.
    if (TLIBCBdbGet(pDb->pDb[TARV_GROUP_DB_NAME], szKey, cbKey + 1, &raw, &cbRaw) != 0) {
        TLIBCBdbFree(raw);
        if (TLIBCErrGet() == TLIB_ERR_NOT_FOUND)
            TLIBC_ERR_SET(TLIB_ERR_GROUP_NOT_FOUND);
        return 0;
    }
    const std::string value(static_cast<const char *>(raw), static_cast<size_t>(cbRaw));
    TLIBCBdbFree(raw);
    if (szBuf == nullptr || cbBuf == 0)
        return 1;
    const int copied = tarv::CopyStoredName(value, szBuf, static_cast<size_t>(cbBuf));
    if (copied < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return 0;
    }
    return copied;
}
