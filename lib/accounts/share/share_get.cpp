/*
 * Reads one share by name under the readers' share lock. Without a batch, as TARVShareGet calls
 * it, ShareGetIn opens and closes the database itself; with one it takes the lock here and borrows
 * the batch's database.
 */
#include <sys/file.h>

#include "common/error_keep.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/lock.h"
#include "tarv/share.h"

int TARVShareGet(const char *szName, TARVSHARE **ppShare)
{
    return tarv::share::ShareGetIn(nullptr, szName, ppShare);
}

namespace tarv::share {

int ShareGetIn(ChangeBatch *batch, const char *name, TARVSHARE **ppShare)
{
    if (name == nullptr || ppShare == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (batch == nullptr) {
        ReaderScope scope;
        if (OpenForReading(&scope, __FILE_NAME__, __LINE__, __LINE__) != 0)
            return -1;
        const int rc = TARVShareDBGet(scope.db, name, ppShare);
        // Keeps the lookup's error record across the close, unless the close fails and reports its
        // own.
        tarv::ErrorKeep keep;
        if (CloseForReading(&scope, __FILE_NAME__, __LINE__) != 0) {
            keep.Dismiss();
            return -1;
        }
        return rc;
    }
    // The readers' lock, over the database the batch keeps open.
    if (TLIBCFileLock(TLIB_LOCK_SMB | LOCK_SH | LOCK_NB, 5) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_LOCK);
        return -1;
    }
    TARVSHAREDB *db = batch->Acquire(false);
    int rc = -1;
    if (db == nullptr)
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
    else
        rc = TARVShareDBGet(db, name, ppShare);
    tarv::ErrorKeep keep;
    // Must come before the unlock: the batch writes its pages and notes the files' state while the
    // lock is still held.
    batch->Release();
    if (TLIBCFileUnlock(TLIB_LOCK_SMB) != 0) {
        keep.Dismiss();
        TLIBC_ERR_SET(TLIB_ERR_UNLOCK);
        return -1;
    }
    return rc;
}

}  // namespace tarv::share
