#include <sys/file.h>
#include <syslog.h>

#include "common/log.h"
#include "share/share_delete_steps.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "tarv/share.h"

namespace tarv::share::deletion {

// The exclusive share lock and the database; a database that does not open lets the lock go.
bool Lock(Call &call)
{
    if (TLIBCFileLock(TLIB_LOCK_SMB | LOCK_EX | LOCK_NB, 5) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_LOCK);
        TARV_LOG(LOG_ERR, "Cannot lock smb.conf.");
        return false;
    }
    call.locked = true;
    call.db = TARVShareDBOpenDefault();
    if (call.db == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        TARV_LOG(LOG_ERR, "Connot open the database.");
        Unlock(call);
        return false;
    }
    call.mapExists = TLIBCFileExist(kShareMap) == 1;
    TLIBCErrSetCode(0);
    return true;
}

void Unlock(Call &call)
{
    if (call.locked || call.db != nullptr)
        CloseAndUnlock(&call.db, &call.locked);
}

}  // namespace tarv::share::deletion
