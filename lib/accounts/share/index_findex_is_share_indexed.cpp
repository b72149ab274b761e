/*
 * Answers 1 if the share found for a path has its file index bit set, else 0, also for a null path
 * or failed lookup.
 */
#include "tarv/index.h"
#include "tarv/share.h"

int TARVIndexFindexIsShareIndexed(const char *szPath)
{
    TARVSHARE *share = nullptr;
    const int found = szPath != nullptr && TARVShareGetByAttrStr(szPath, 1, &share) == 0 && share != nullptr;
    const int indexed = found && (share->status & TARV_SHARE_STATUS_FILEINDEX) != 0;
    TARVShareFree(share);
    return indexed ? 1 : 0;
}
