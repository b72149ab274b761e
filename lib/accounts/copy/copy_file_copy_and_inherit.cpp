#include <sys/stat.h>

#include "common/log.h"
#include "tarv/backup.h"
#include "tarv/copy.h"
#include "tarv/proc.h"

int TARVCopyFileCopyAndInherit(const char *szSrc, const char *szDst, const TARVCOPYOPT *pOpt)
{
    const mode_t saved = umask(0);
    const int result = TARVCopyFileCopy(szSrc, szDst, pOpt, -1, 1);
    umask(saved);
    if (result != 0 || pOpt == nullptr)
        return result;
    if (pOpt->blClearArchive)
        (void)TARVBackupCleanFileArchiveBit(szSrc);
    if (pOpt->blEnforceInherit && TLIBCExec(TARV_COPY_ACL_TOOL, "-enforce-inherit", szDst, nullptr, nullptr) < 0)
        TARV_LOG(LOG_ERR, "Failed to enforce ACL inheritance into [%s]", szDst);
    return result;
}
