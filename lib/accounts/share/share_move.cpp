/*
 * Moves a share's folder to another place, either staged through @tmp on the target volume or
 * copied straight there. The staged way can be driven by separate calls, first to @tmp and then
 * from it, with the clean step to drop a staged copy, or as one call that does both and cleans up
 * after itself. The direct way copies first and gets rid of the source only after the copy has
 * succeeded.
 */
#include <string>

#include "common/error_keep.h"
#include "common/log.h"
#include "copy/complete_copy.h"
#include "share/share_internal.h"
#include "tarv/copy.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace {

// Step 8: straight into the target on another volume, then the source is parked and
// removed. Only the copy decides the result.
int MoveDirect(const char *src, const char *dst, TARVCOPYOPT *opt)
{
    if (!tarv::share::MoveArgumentsOk(src, dst))
        return -1;
    char volume[4096];
    if (ShareMoveVolumePathGet(dst, volume, sizeof volume) != 0)
        return -1;
    // Checked before copying, so an unmounted or read-only target fails with nothing written.
    if (tarv::share::MoveTargetVolumeCheck(volume) != 0)
        return -1;
    // The caller's own options are changed and stay so after the return.
    if (opt != nullptr) {
        opt->blCopyAcl = 1;
        opt->blMove = 0;
    }
    if (tarv::copy::CopyTreeComplete(src, dst, opt) != 0) {
        // A cancelled copy keeps its own code so that the caller can tell it from a failed one;
        // other causes become TLIB_ERR_COPY.
        const int code = TLIBCErrGet();
        TARV_LOG(LOG_ERR, "Failed to copy share to other volume:%s, szDestPath:%s, tarverr=[0x%04X]", src, dst, code);
        TLIBC_ERR_SET(code == TLIB_ERR_CANCELLED ? TLIB_ERR_CANCELLED : TLIB_ERR_COPY);
        return -1;
    }
    char parked[4096];
    // Parking clears the old path at once, so a removal that stops halfway leaves its remains
    // under @tmp and not where the share used to be.
    if (TARVShareMove2Tmp(src, parked, sizeof parked) != 0)
        TARV_LOG(LOG_ERR, "Move %s to @tmp failed. tarverr=0x%04x", src, TLIBCErrGet());
    else if (SHAREIRemoveDir(parked, 0) < 0)
        TARV_LOG(LOG_ERR, "Failed to remove the dir which path=%s and type = [0]", parked);
    return 0;
}

}  // namespace

int TARVShareMove(const char *szSrc, const char *szDst, TARV_SHARE_MOVE_STEP step, TARVCOPYOPT *pCopyOpt)
{
    switch (step) {
    case TARV_SHARE_MOVE_TO_TMP: return ShareMoveToTmp(szSrc, szDst, pCopyOpt);
    case TARV_SHARE_MOVE_FROM_TMP: return ShareMoveFromTmp(szSrc, szDst);
    case TARV_SHARE_MOVE_TMP_CLEAN: return ShareMoveTmpClean(szDst);
    case TARV_SHARE_MOVE_THROUGH_TMP:
        if (ShareMoveToTmp(szSrc, szDst, pCopyOpt) != 0) {
            TARV_LOG(LOG_ERR, "Failed to Copy share's data to @tmp: oldpath = %s , newpath = %s, errno=0x%X\n",
                     szSrc != nullptr ? szSrc : "(null)", szDst != nullptr ? szDst : "(null)", TLIBCErrGet());
            return -1;
        }
        if (ShareMoveFromTmp(szSrc, szDst) != 0) {
            TARV_LOG(LOG_ERR, "Failed to move share's data from @tmp: oldpath = %s , newpath = %s, errno=0x%X\n",
                     szSrc, szDst, TLIBCErrGet());
            // Moving a folder onto itself empties the place first: then the staged copy is
            // the only one left, and step 2 kept it.
            if (!tarv::share::SameFolderPath(szSrc, szDst)) {
                // The clean-up may set an error of its own; the caller should see the one from the
                // failed move.
                tarv::ErrorKeep keep;
                ShareMoveTmpClean(szDst);
            }
            return -1;
        }
        return 0;
    case TARV_SHARE_MOVE_DIRECT: return MoveDirect(szSrc, szDst, pCopyOpt);
    default: return -1;
    }
}
