/*
 * Runs the external removal program for one share, passing its name, data path and an encrypted
 * flag of "1" or "0".
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/backup.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/proc.h"
#include "tarv/share.h"

int TARVBackupS2SWatchedShareDelete(const TARVSHARE *pShare)
{
    if (pShare == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Without the feature or its program there is nothing to remove, which counts as success and
    // not as an error.
    if (TLIBCConfDefaultIsYes("support_s2s") != 1 || TLIBCFileExist(TARV_S2S_RM_WATCHED_SHARE) != 1)
        return 0;
    const char *name = pShare->szName != nullptr ? pShare->szName : "";
    const int ret = TLIBCExec(TARV_S2S_RM_WATCHED_SHARE, name, pShare->szPath != nullptr ? pShare->szPath : "",
                              (pShare->status & TARV_SHARE_STATUS_ENCRYPTED) ? "1" : "0", "1");
    if (ret < 0) {
        TARV_LOG(LOG_ERR, "Failed to remove S2S fake shares. shareName:[%s]  ret:[%d]", name, ret);
        return -1;
    }
    return 0;
}
