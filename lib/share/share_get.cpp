/*
 * Looks up one share record by name, holding the readers' lock and the default database open just
 * for the lookup.
 */
#include "common/error_keep.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareGet(const char *szName, TARVSHARE **ppShare)
{
    if (szName == nullptr || ppShare == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::share::ReaderScope scope;
    if (tarv::share::OpenForReading(&scope, __FILE_NAME__, __LINE__, __LINE__) != 0)
        return -1;
    const int rc = TARVShareDBGet(scope.db, szName, ppShare);
    tarv::ErrorKeep keep;
    if (tarv::share::CloseForReading(&scope, __FILE_NAME__, __LINE__) != 0) {
        // A failed close reports its own error, not the one kept from the lookup.
        keep.Dismiss();
        return -1;
    }
    return rc;
}
