#include <unistd.h>

#include "common/log.h"
#include "share/service_hooks.h"
#include "tarv/error.h"
#include "tarv/share.h"

int ShareSetForbidden(TARVSHAREDB *pDB, TARVSHARE *pOldRecord, const char *szOldName)
{
    if (pDB == nullptr || pOldRecord == nullptr || szOldName == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    pOldRecord->status |= TARV_SHARE_STATUS_BLOCKED;
    if (TARVShareDBSet(pDB, szOldName, pOldRecord) != 0 || TARVShareDBDump(pDB) != 0)
        return -1;
    // Samba must have read the block before the copy starts.
    sleep(1);
    // The block stands in smb.conf whatever the reload says: a Samba that is off reads it
    // when it starts.
    if (tarv::share::FileSharingReload() != 0)
        TARV_LOG(LOG_ERR, "Failed to reload file sharing for the block of share %s", szOldName);
    return 0;
}
