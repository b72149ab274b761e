/*
 * Finds the first share, in key order, whose path is the given path or a folder above it.
 */
#include <cstring>

#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareDBGetByAttrStr(TARVSHAREDB *pShareDb, const char *szShareAttr, int type, TARVSHARE **ppShare)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pShareDb) || !TLIBC_CHECK_ARG(((void *)0) != szShareAttr) ||
        !TLIBC_CHECK_ARG(NULL != ppShare))
        return -1;
    if (type != 1 || pShareDb->pBdb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The walk starts at the first record whatever the cursor read last.
    if (TLIBCBdbCursorSetType(pShareDb->pBdb, TLIB_BDB_CURSOR_FIRST) != 0)
        return -1;
    while (TARVShareDBCursorGet(pShareDb, ppShare) == 0) {
        const char *path = (*ppShare)->szPath;
        const size_t n = strlen(path);
        // The match must end at the string's end or at a slash: /volume1/photo matches
        // /volume1/photo/a but not /volume1/photos. An empty path is left out, as it would match
        // any string that starts with a slash.
        if (n > 0 && strncmp(szShareAttr, path, n) == 0 && (szShareAttr[n] == '\0' || szShareAttr[n] == '/'))
            return 0;
    }
    TLIBC_ERR_SET(TLIB_ERR_SHARE_NOT_FOUND);
    return -1;
}
