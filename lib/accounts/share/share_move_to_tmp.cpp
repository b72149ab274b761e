/*
 * Copies a share's tree into a staging folder on the target's volume, as the first half of a move
 * that leaves the source in place. The arguments, paths and volume are checked before anything is
 * written. Then the staging folder's parent is made, leftovers at the staging path are cleared,
 * and the tree is copied. When the copy fails or is cancelled, the partial staging folder is
 * removed again.
 */
#include <string>

#include "common/error_keep.h"
#include "common/log.h"
#include "copy/complete_copy.h"
#include "share/share_internal.h"
#include "tarv/copy.h"
#include "tarv/error.h"
#include "tarv/share.h"

int ShareMoveToTmp(const char *szSrc, const char *szDst, TARVCOPYOPT *pCopyOpt)
{
    if (!tarv::share::MoveArgumentsOk(szSrc, szDst))
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        char volume[4096];
        std::string staging, parent;
        if (ShareMoveVolumePathGet(szDst, volume, sizeof volume) != 0 ||
            tarv::share::MoveStagingPath(szDst, &staging, &parent) != 0)
            return -1;
        if (tarv::share::MoveTargetVolumeCheck(volume) != 0)
            return -1;
        if (TARVShareSetDestFolder(parent.c_str(), 1, 0777) != 0) {
            // Logged first, because the next line replaces the lower-level code.
            TARV_LOG(LOG_ERR, "Failed to mkdir = %s, tarverr=[0x%04X]", parent.c_str(), TLIBCErrGet());
            TLIBC_ERR_SET(TLIB_ERR_MKDIR);
            return -1;
        }
        if (SHAREIRemoveDir(staging.c_str(), 0) == -1) {
            TARV_LOG(LOG_ERR, "Failed to clean share at path : %s, tarverr=[0x%04X]", staging.c_str(), TLIBCErrGet());
            TLIBC_ERR_SET(TLIB_ERR_REMOVE);
            return -1;
        }
        if (pCopyOpt != nullptr) {
            // Written into the caller's own options, which keep these values after the return.
            pCopyOpt->blCopyAcl = 1;
            pCopyOpt->blMove = 0;
        }
        // Step 2 removes the source later: only a complete copy may stand in for it.
        if (tarv::copy::CopyTreeComplete(szSrc, staging.c_str(), pCopyOpt) != 0) {
            // Taken before the cleanup: the log line and the choice of the final error need the
            // copy's own code.
            const int code = TLIBCErrGet();
            {
                tarv::ErrorKeep keep;
                SHAREIRemoveDir(staging.c_str(), 0);
            }
            TARV_LOG(LOG_ERR, "Failed to copy share to other volume:%s, szDestPath:%s, tarverr=[0x%04X]", szSrc,
                     staging.c_str(), code);
            // A cancelled copy stays distinguishable from a failed one.
            TLIBC_ERR_SET(code == TLIB_ERR_CANCELLED ? TLIB_ERR_CANCELLED : TLIB_ERR_COPY);
            return -1;
        }
        return 0;
    });
}
