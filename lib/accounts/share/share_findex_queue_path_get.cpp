/*
 * Builds the path of a share's index queue from the share's folder and returns its length, or -1.
 */
#include <cstring>

#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareFindexQueuePathGet(const char *szName, char *szOutQuenePath, int cbOutLen)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szName) || !TLIBC_CHECK_ARG(((void *)0) != szOutQuenePath) ||
        !TLIBC_CHECK_ARG(cbOutLen > 0))
        return -1;
    TARVSHARE *share = nullptr;
    const int got = TARVShareGet(szName, &share);
    const int rc = got == 0 ? EAPath(0, share->szPath, "TARV@file_index_queue", szOutQuenePath, cbOutLen) : -1;
    // Reached after a failed lookup too: a pointer still NULL is harmless to free.
    TARVShareFree(share);
    return rc == 0 ? static_cast<int>(strlen(szOutQuenePath)) : -1;
}
