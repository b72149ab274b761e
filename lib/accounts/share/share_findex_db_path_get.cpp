/*
 * Builds the path of a share's index database from the share's folder and returns its length, or
 * -1.
 */
#include <cstring>

#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareFindexDBPathGet(const char *szName, char *szOutDBPath, int cbOutLen)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szName) || !TLIBC_CHECK_ARG(((void *)0) != szOutDBPath) ||
        !TLIBC_CHECK_ARG(cbOutLen > 0))
        return -1;
    TARVSHARE *share = nullptr;
    const int got = TARVShareGet(szName, &share);
    // The path is built before the record is freed, since it reads share->szPath.
    const int rc = got == 0 ? EAPath(0, share->szPath, "TARV@.fileindexdb", szOutDBPath, cbOutLen) : -1;
    TARVShareFree(share);
    return rc == 0 ? static_cast<int>(strlen(szOutDBPath)) : -1;
}
