/*
 * Walks the records from wherever the handle's cursor stands and pushes the names that the filter
 * accepts onto the list. It does not position the cursor itself, so the caller does that first.
 * The result is the number of names pushed, or -1.
 */
#include <syslog.h>

#include <cerrno>

#include "common/error_keep.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareDBEnumInternal(TARVSHAREDB *pDb, TLIBSZLIST **ppList, TARVSHAREDBENUMOPS *pOps, void *pInitArg,
                            void *pFilterArg)
{
    if (pDb == nullptr || ppList == nullptr || pOps == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // init and fini come as a pair or not at all, and fini is not run after an init that failed.
    if ((pOps->init == nullptr) != (pOps->fini == nullptr) || pOps->filter == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (pOps->init != nullptr && pOps->init(pOps, pInitArg) != 0)
        return -1;
    // One record buffer serves the whole walk, so a filter must not hold on to it.
    TARVSHARE *share = nullptr;
    int count = 0;
    for (;;) {
        // The end of the records is no failure of the walk: the record keeps what the
        // filters left in it.
        tarv::ErrorKeep keep;
        if (TARVShareDBCursorGet(pDb, &share) != 0) {
            if (TLIBCErrGet() != TLIB_ERR_DB_END)
                keep.Dismiss();
            break;
        }
        keep.Dismiss();
        // 0 from the filter takes the share, anything else skips it.
        if (pOps->filter(pOps, share, pFilterArg) != 0)
            continue;
        if (TLIBCSzListPush(ppList, share->szName) < 0) {
            TARV_LOG(LOG_WARNING, "TLIBCSzListPush error. errno=%d/%m", errno);
            count = -1;
            break;
        }
        ++count;
    }
    if (pOps->fini != nullptr)
        pOps->fini(pOps);
    TARVShareFree(share);
    return count;
}
