/*
 * Keeps service links in step when a share changes name or path: the old name's link is removed,
 * then the new name's is set. Names without a service id are skipped, and link failures are only
 * logged, so non-null arguments give 0.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/service_link.h"

int TARVServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szNewPath)
{
    if (szOldName == nullptr || szNewName == nullptr || szNewPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (const int id = TARVServiceIdGet(szOldName); id > 0 && TARVServiceLinkRemove(id) != 0)
        syslog(LOG_ERR, "%s:%d(%s) Failed to execute TARVServiceLinkRemove , SERV_SHARE_ID : %d.\n", __FILE_NAME__,
               __LINE__, "TARVServiceShareUpdate", id);
    // Must follow the removal: when both names give the same id, the reverse order would remove
    // the new link.
    if (const int id = TARVServiceIdGet(szNewName); id > 0 && TARVServiceLinkSet(id, szNewPath) != 0)
        syslog(LOG_ERR, "%s:%d(%s) Failed to execute TARVServiceLinkSet , SERV_SHARE_ID : %d, share name : %s, volume : %s.\n",
               __FILE_NAME__, __LINE__, "TARVServiceShareUpdate", id, szNewName, szNewPath);
    return 0;
}
