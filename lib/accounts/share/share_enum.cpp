/*
 * Lists the shares that match a type filter while the readers' share lock is held; the filter
 * travels as the walk's untyped argument to the callback, which tests the record it is given
 * against it.
 */
#include "common/error_keep.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

int ShareEnumTypeCallback(TARVSHAREDBENUMOPS *pOps, TARVSHARE *pShare, void *pArg)
{
    (void)pOps;
    return TARVShareDBEnumTypeMatched(pShare, static_cast<int>(reinterpret_cast<intptr_t>(pArg)));
}

int TARVShareEnum(TLIBSZLIST **ppList, int filter)
{
    if (ppList == nullptr || *ppList == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::share::ReaderScope scope;
    if (tarv::share::OpenForReading(&scope, __FILE_NAME__, __LINE__, __LINE__) != 0)
        return -1;
    TARVSHAREDBENUMOPS ops{nullptr, ShareEnumTypeCallback, nullptr};
    const int count =
        TARVShareDBEnumInternal(scope.db, ppList, &ops, nullptr, reinterpret_cast<void *>(static_cast<intptr_t>(filter)));
    tarv::ErrorKeep keep;  // the walk's own record (a refused filter's 0x0D00) stays
    // A failed close turns even a finished count into -1, and its error is then the one reported.
    if (tarv::share::CloseForReading(&scope, __FILE_NAME__, __LINE__) != 0) {
        keep.Dismiss();
        return -1;
    }
    return count;
}
