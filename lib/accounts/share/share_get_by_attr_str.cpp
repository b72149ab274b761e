/*
 * Finds a share by an attribute string and a type, holding the readers' share lock for the lookup
 * alone.
 */
#include "common/error_keep.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareGetByAttrStr(const char *szShareAttr, int type, TARVSHARE **ppShare)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szShareAttr) || !TLIBC_CHECK_ARG(NULL != ppShare))
        return -1;
    tarv::share::ReaderScope scope;
    if (tarv::share::OpenForReading(&scope, __FILE_NAME__, __LINE__, __LINE__) != 0)
        return -1;
    const int rc = TARVShareDBGetByAttrStr(scope.db, szShareAttr, type, ppShare);
    // The lookup's error survives a good close; a failed one gives -1 whatever the lookup
    // returned.
    tarv::ErrorKeep keep;
    if (tarv::share::CloseForReading(&scope, __FILE_NAME__, __LINE__) != 0) {
        keep.Dismiss();
        return -1;
    }
    return rc;
}
