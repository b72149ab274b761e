// Helpers of the create and change steps.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "share/share_set_change.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/share.h"

namespace tarv::share::set {

// An encryption request on the given record, which the action uses instead of reading the
// share (the share lock is held).
bool EncryptionRequest(TARVSHARE *share, TARVSHAREENCINFO &request)
{
    memset(&request, 0, sizeof request);
    const int n = snprintf(request.szShareName, sizeof request.szShareName, "%s", share->szName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof request.szShareName) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return false;
    }
    request.pShare = share;
    request.lenKey = static_cast<int16_t>(share->lenEncKey);
    return true;
}

// The encryption folder of a share (the encryption action's path query).
bool EncryptionFolderGet(TARVSHARE *share, std::string &folder)
{
    TARVSHAREENCINFO request;
    if (!EncryptionRequest(share, request) ||
        TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_PATH_GET, &request) != 0 || request.szEncPath[0] == '\0')
        return false;
    folder = request.szEncPath;
    return true;
}

// One encryption action on the record with the key read from its key file.
int EncryptionActionWithKey(TARV_SHARE_ENC_ACTION action, TARVSHARE *share)
{
    TARVSHAREENCINFO request;
    if (!EncryptionRequest(share, request))
        return -1;
    request.keySource = TARV_SHARE_ENC_KEYSRC_READ;
    const int result = TARVShareEncryptionAction(action, &request);
    explicit_bzero(request.szPassphrase, sizeof request.szPassphrase);
    return result;
}

// The lock action on the record: the share unmounted and bit 0x1 set, between the
// encryption hooks.
bool LockShare(TARVSHARE *share)
{
    TARVSHAREENCINFO request;
    return EncryptionRequest(share, request) && TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_LOCK, &request) == 0;
}

bool VolumeRoots(const char *oldPath, const char *newPath, char (&oldRoot)[kRootBytes], char (&newRoot)[kRootBytes])
{
    if (TARVShareNamePathGet(oldPath, oldRoot, sizeof oldRoot) != 0 ||
        TARVShareNamePathGet(newPath, newRoot, sizeof newRoot) != 0) {
        TARV_LOG(LOG_ERR, "Illegal path old:[%s], new:[%s]", oldPath, newPath);
        return false;
    }
    return true;
}

bool RenameFolder(const std::string &from, const std::string &to)
{
    if (TLIBCFileRename(from.c_str(), to.c_str()) == 0)
        return true;
    TLIBC_ERR_SET(errno == EROFS ? TLIB_ERR_READ_ONLY : TLIB_ERR_RENAME);
    TARV_LOG(LOG_ERR, "Failed to rename[%s]->[%s], errno=%m", from.c_str(), to.c_str());
    return false;
}

void LogWriteBio(const Change &c, const char *path)
{
    if (ShareWriteBioCheckAndSet(path) != 0)
        TARV_LOG(LOG_ERR, "Failed to Check and Set write bio of share[%s]", c.share->szName);
}

}  // namespace tarv::share::set
