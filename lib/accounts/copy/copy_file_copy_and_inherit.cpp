/*
 * Copies one file with the umask cleared, so that requested modes are not trimmed, then has the
 * ACL tool enforce inheritance on the target if asked.
 */
#include <sys/stat.h>

#include "common/log.h"
#include "copy_internal.h"
#include "tarv/copy.h"
#include "tarv/error.h"
#include "tarv/proc.h"

int TARVCopyFileCopyAndInherit(const char *szSrc, const char *szDst, const TARVCOPYOPT *pOpt)
{
    if (szSrc == nullptr || szDst == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const mode_t saved = umask(0);
    // The archive bit is cleared inside the copy, on the source it held open.
    const int result = tarv::OrOutOfMemory(-1, [&] {
        return CopyFileAt(CopyPlace{kCopyUnreached, {}, szSrc}, CopyPlace{kCopyUnreached, {}, szDst}, pOpt, -1, 1,
                          true);
    });
    // A child process inherits the umask, so it goes back before the ACL tool starts.
    umask(saved);
    if (result != 0 || pOpt == nullptr)
        return result;
    // A failing tool is only logged; the result stays 0.
    if (pOpt->blEnforceInherit && TLIBCExec(TARV_COPY_ACL_TOOL, "-enforce-inherit", szDst, nullptr, nullptr) < 0)
        TARV_LOG(LOG_ERR, "Failed to enforce ACL inheritance into [%s]", szDst);
    return result;
}
