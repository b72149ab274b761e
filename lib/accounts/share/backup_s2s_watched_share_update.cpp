/*
 * Keeps the S2S programs in step when a share changes from an old record to a new one. The data
 * paths of both records are compared: a difference runs the remove program and then the add
 * program, while an unchanged path runs the sync program only if the auto-decrypt bit flipped.
 */
#include <syslog.h>

#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/backup.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/proc.h"
#include "tarv/share.h"

namespace {

bool Encrypted(const TARVSHARE *share) { return (share->status & TARV_SHARE_STATUS_ENCRYPTED) != 0; }

// Where the share's data lies: its encryption folder when it is encrypted. False when that
// cannot be told, which counts as a changed path.
bool DataPath(const TARVSHARE *share, std::string &out)
{
    if (!Encrypted(share)) {
        if (share->szPath == nullptr)
            return false;
        out = share->szPath;
        return true;
    }
    // The request takes a pointer to a modifiable share, so it gets a local copy; the copy is
    // shallow and its strings still belong to the caller.
    TARVSHARE copy = *share;
    TARVSHAREENCINFO request;
    std::memset(&request, 0, sizeof request);
    request.pShare = &copy;
    if (TARVShareEncryptionPathGet(&request) != 0) {
        syslog(LOG_ERR, "get encpath [%s] failed.", share->szName != nullptr ? share->szName : "");
        return false;
    }
    out = request.szEncPath;
    return true;
}

}  // namespace

int TARVBackupS2SWatchedShareUpdate(const TARVSHARE *pOld, const TARVSHARE *pNew)
{
    if (pOld == nullptr || pNew == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (TLIBCConfDefaultIsYes("support_s2s") != 1 || pOld->szName == nullptr || pOld->szName[0] == '\0' ||
        pNew->szName == nullptr)
        return 0;
    // All three programs must be present before any is run, so a removal is not started on a
    // system that lacks the program to add the share again.
    for (const char *program : {TARV_S2S_RM_WATCHED_SHARE, TARV_S2S_ADD_WATCHED_SHARE, TARV_S2S_SYNC_REALTIME}) {
        if (TLIBCFileExist(program) != 1)
            return 0;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::string oldPath, newPath;
        const bool haveOld = DataPath(pOld, oldPath);
        const bool haveNew = DataPath(pNew, newPath);
        // A path that could not be told is handed on as an empty string.
        if (!haveOld || !haveNew || oldPath != newPath) {
            int ret = TLIBCExec(TARV_S2S_RM_WATCHED_SHARE, pOld->szName, oldPath.c_str(), Encrypted(pOld) ? "1" : "0",
                                "0");
            // A failed removal stops here, before the new entry is added beside the old one.
            if (ret < 0) {
                TARV_LOG(LOG_ERR, "Failed to remove S2S fake shares. shareName:[%s]  ret:[%d]", pOld->szName, ret);
                return -1;
            }
            ret = TLIBCExec(TARV_S2S_ADD_WATCHED_SHARE, pOld->szName, pNew->szName, newPath.c_str(),
                            Encrypted(pNew) ? "1" : "0");
            if (ret < 0) {
                TARV_LOG(LOG_ERR, "Failed to create S2S fake shares. shareName:[%s]  ret:[%d]", pNew->szName, ret);
                return -1;
            }
        } else if ((pOld->status ^ pNew->status) & TARV_SHARE_STATUS_AUTODECRYPT) {
            // The XOR leaves the auto-decrypt bit set only where the two records differ, so
            // switching it on and switching it off both lead here.
            const int ret = TLIBCExec(TARV_S2S_SYNC_REALTIME, pNew->szName, nullptr, nullptr, nullptr);
            if (ret < 0) {
                TARV_LOG(LOG_ERR, "Sync AutoMount-changed share error. shareName:[%s]  ret:[%d]", pNew->szName, ret);
                return -1;
            }
        }
        return 0;
    });
}
