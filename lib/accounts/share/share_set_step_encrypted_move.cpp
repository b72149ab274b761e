// An encrypted share moves locked, as its encryption folder. A mounted one is blocked and
// unmounted first; it is mounted again at its new place only when its key file holds its
// key (bit 0x4): the key file of any other share holds only a check of the key, which
// mounts nothing. The key file is named after the share and follows a rename.
#include <cerrno>
#include <cstring>
#include <string>

#include "common/error_keep.h"
#include "common/log.h"
#include "share/share_set_change.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/share.h"

namespace tarv::share::set {
namespace {

bool CheckKeyForMount(Change &c, bool mountAfterMove)
{
    LogWriteBio(c, c.newPath.c_str());
    c.share->status |= TARV_SHARE_STATUS_LOCKED;
    if (!mountAfterMove)
        return true;
    TARVSHAREENCINFO request;
    if (!EncryptionRequest(c.stored.get(), request))
        return false;
    request.keySource = TARV_SHARE_ENC_KEYSRC_READ;
    const int verified = KeyVerify(&request);
    explicit_bzero(request.szPassphrase, sizeof request.szPassphrase);
    if (verified != 0) {
        TARV_LOG(LOG_ERR, "The key of share %s cannot be read to mount it again", c.stored->szName);
        return false;
    }
    return true;
}

// Mounted again where it was when its key is stored and its encryption folder is back;
// otherwise it stays stored as locked.
void MountWhereItWas(Change &c)
{
    if (c.encFolderAway || !HasBit(c.stored.get(), TARV_SHARE_STATUS_AUTODECRYPT) ||
        EncryptionActionWithKey(TARV_SHARE_ENC_ACTION_MOUNT, c.stored.get()) != 0)
        TARV_LOG(LOG_ERR, "Share %s stays locked at %s", c.oldName, c.oldPath.c_str());
}

// Before the record is stored; the share folder itself, when the lock left one, is renamed
// with it.
bool MoveEncryptionFolder(Change &c)
{
    std::string from, to;
    if (!EncryptionFolderGet(c.stored.get(), from)) {
        TARV_LOG(LOG_ERR, "get encpath [%s] failed.", c.stored->szName);
        return false;
    }
    if (!EncryptionFolderGet(c.share, to)) {
        TARV_LOG(LOG_ERR, "get encpath [%s] failed.", c.share->szName);
        return false;
    }
    char oldRoot[kRootBytes], newRoot[kRootBytes];
    if (!VolumeRoots(c.oldPath.c_str(), c.newPath.c_str(), oldRoot, newRoot))
        return false;
    if (strcmp(oldRoot, newRoot) != 0) {
        // Copied to the other volume; the old folder goes once the move is stored.
        if (TARVShareMove(from.c_str(), to.c_str(), TARV_SHARE_MOVE_THROUGH_TMP, c.copyOpt) != 0) {
            TARV_LOG(LOG_ERR, "Failed to move data: old path: %s, new path: %s", from.c_str(), to.c_str());
            if (TARVShareCheckFolderState(to.c_str()) == 1)
                SHAREIRemoveDir(to.c_str(), 0);
            return false;
        }
        c.encFolderCopied = true;
    } else if (TLIBCFileRename(from.c_str(), to.c_str()) != 0) {
        TLIBC_ERR_SET(errno == EROFS ? TLIB_ERR_READ_ONLY : TLIB_ERR_RENAME);
        TARV_LOG(LOG_ERR, "Failed to move data: old path: %s, new path: %s", from.c_str(), to.c_str());
        return false;
    } else {
        c.sameVolume = TARVShareCheckFolderState(c.oldPath.c_str()) == 1;
    }
    c.encFolderFrom = from;
    c.encFolderTo = to;
    return true;
}

void PutEncryptionFolderBack(Change &c)
{
    if (c.encFolderCopied) {
        SHAREIRemoveDir(c.encFolderTo.c_str(), 0);
    } else if (TLIBCFileRename(c.encFolderTo.c_str(), c.encFolderFrom.c_str()) != 0) {
        TARV_LOG(LOG_ERR, "Failed to rename[%s]->[%s], errno=%m", c.encFolderTo.c_str(), c.encFolderFrom.c_str());
        c.encFolderAway = true;
    }
}

bool RenameKey(Change &c)
{
    TARVSHAREENCINFO request;
    if (!EncryptionRequest(c.share, request))
        return false;
    request.pShare = c.stored.get();
    if (TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_KEY_RENAME, &request) != 0) {
        TARV_LOG(LOG_ERR, "Failed to rename encrypted key [%s] -> [%s].", c.stored->szName, c.share->szName);
        return false;
    }
    return true;
}

// After the move is stored; a share that does not mount stays locked at its new place.
bool MountAfterMove(Change &c)
{
    if (EncryptionActionWithKey(TARV_SHARE_ENC_ACTION_MOUNT, c.share) != 0) {
        TARV_LOG(LOG_ERR, "decrypt share [%s] failed.", c.share->szName);
        return false;
    }
    if (TARVShareDBSet(c.db, c.share->szName, c.share) == 0 && TARVShareDBDump(c.db) == 0)
        return true;
    // Its data must not be readable while it is stored as locked.
    tarv::ErrorKeep keep;
    if (!LockShare(c.share))
        TARV_LOG(LOG_ERR, "Share %s is mounted while it is stored as locked", c.share->szName);
    return false;
}

}  // namespace

void AddKeyRenameStep(Change &c, StepList &steps) { steps.Add("rename the key", [&c] { return RenameKey(c); }); }

void AddEncryptedMoveSteps(Change &c, StepList &steps)
{
    const bool mountAfterMove =
        !HasBit(c.share, TARV_SHARE_STATUS_LOCKED) && HasBit(c.stored.get(), TARV_SHARE_STATUS_AUTODECRYPT);
    steps.Add("check the key for the mount", [&c, mountAfterMove] { return CheckKeyForMount(c, mountAfterMove); });
    if (!IsLockedEncrypted(c.stored.get())) {
        steps.Add("block the share", [&c] { return BlockShare(c); });
        steps.Add("lock the share for its move", [&c] { return LockShare(c.stored.get()); },
                  [&c] { MountWhereItWas(c); });
        steps.Add("store the share as locked",
                  [&c] { return TARVShareDBSet(c.db, c.oldName, c.stored.get()) == 0; });
    }
    steps.Add("move the encryption folder", [&c] { return MoveEncryptionFolder(c); },
              [&c] { PutEncryptionFolderBack(c); });
    AddRenameStep(c, steps);
    AddStoreStep(c, steps);
    AddKeyRenameStep(c, steps);
    steps.Add("remove the old encryption folder", [&c] {
        if (c.encFolderCopied && SHAREIRemoveDir(c.encFolderFrom.c_str(), 0) < 0)
            TARV_LOG(LOG_ERR, "Failed to remove the dir which path=%s and type = [0]", c.encFolderFrom.c_str());
        return true;
    });
    if (mountAfterMove) {
        AddKeep(steps, [&c] {
            TARV_LOG(LOG_ERR, "Share %s moved to %s and stays locked", c.share->szName, c.newPath.c_str());
        });
        steps.Add("mount the share at its new place", [&c] { return MountAfterMove(c); });
    }
    AddSettingsSteps(c, steps);
}

}  // namespace tarv::share::set
