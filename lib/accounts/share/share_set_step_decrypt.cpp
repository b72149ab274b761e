// An encrypted share that becomes plain: a locked one is mounted first, the plain copy is
// staged from the mount, and once the change is stored the encrypted data and its key go;
// from then on the share cannot become encrypted again.
#include "common/log.h"
#include "share/share_set_change.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace tarv::share::set {
namespace {

// A locked share is made plain through its mount, which needs the key its key file holds
// only when it mounts by itself (bit 0x4).
bool MountForDecryption(Change &c)
{
    TARVSHARE *stored = c.stored.get();
    if (!HasBit(stored, TARV_SHARE_STATUS_AUTODECRYPT)) {
        TARV_LOG(LOG_ERR, "Share %s is locked and its key is not stored: it must be mounted to be made plain",
                 stored->szName);
        TLIBC_ERR_SET(TLIB_ERR_ENC_KEY_MISSING);
        return false;
    }
    if (EncryptionActionWithKey(TARV_SHARE_ENC_ACTION_MOUNT, stored) != 0) {
        TARV_LOG(LOG_ERR, "decrypt share [%s] failed.", stored->szName);
        return false;
    }
    // Stored as locked while it is mounted: a failure stores it as it is then.
    c.putBackUnder = c.oldName;
    return true;
}

bool RemoveEncryptedData(Change &c)
{
    c.stored->status &= ~static_cast<uint32_t>(TARV_SHARE_STATUS_LOCKED);
    // The key and its backup are named after the share as it was stored.
    TARVSHAREENCINFO request;
    if (!EncryptionRequest(c.stored.get(), request))
        return false;
    if (TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_DECRYPT_CLEAN, &request) != 0) {
        TARV_LOG(LOG_ERR, "Delete old data failed.");
        return false;
    }
    // The removal leaves the encrypted data at the old path; the plain copy goes elsewhere.
    if (c.oldPath != c.newPath && TARVShareCheckFolderState(c.oldPath.c_str()) == 1 &&
        SHAREIRemoveDir(c.oldPath.c_str(), 0) < 0)
        TARV_LOG(LOG_ERR, "Failed to remove the dir which path=%s and type = [0]", c.oldPath.c_str());
    return true;
}

}  // namespace

void AddDecryptionSteps(Change &c, StepList &steps)
{
    if (IsLockedEncrypted(c.stored.get()))
        steps.Add(
            "mount the share to decrypt it", [&c] { return MountForDecryption(c); },
            [&c] {
                if (!LockShare(c.stored.get()))
                    TARV_LOG(LOG_ERR, "Share %s stays mounted at %s", c.oldName, c.oldPath.c_str());
            });
    AddPlaceDataSteps(c, steps);
    AddStoreStep(c, steps);
    steps.Add("remove the encrypted data", [&c] { return RemoveEncryptedData(c); });
    AddKeep(steps, [&c] {
        TARV_LOG(LOG_ERR, "Share %s is decrypted; its plain data stays staged for %s", c.share->szName,
                 c.newPath.c_str());
    });
    AddIntoPlaceStep(c, steps);
    AddSettingsSteps(c, steps);
}

}  // namespace tarv::share::set
