// A plain share that becomes encrypted: blocked, its folder set aside, the encrypted share
// mounted at its path and the data copied into it; from then on the data lives only
// encrypted. Once stored, its key is wrapped and it is locked when the request says so.
#include <ftw.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "common/error_keep.h"
#include "common/log.h"
#include "share/share_set_change.h"
#include "tarv/ea.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/share.h"

namespace tarv::share::set {
namespace {

// Its names must fit once encrypted, no mount point may lie below it, and its encryption
// folder must be known.
bool CheckEncryption(Change &c)
{
    LogWriteBio(c, c.newPath.c_str());
    // An earlier long name must not stop this walk; links are not followed out of the share.
    TLIBCErrSetCode(0);
    if (nftw(c.oldPath.c_str(), ShareEncryptNameLengthCheck, 20, FTW_ACTIONRETVAL | FTW_PHYS) == -1) {
        TARV_LOG(LOG_ERR, "nftw failed");
        TLIBC_ERR_SET(TLIB_ERR_VOLUME_PATH);
        return false;
    }
    if (TLIBCErrGet() == TLIB_ERR_NAME_TOO_LONG)
        return false;
    if (c.hasMount) {
        TARV_LOG(LOG_ERR, "A mount point lies below [%s]", c.oldPath.c_str());
        TLIBC_ERR_SET(TLIB_ERR_SHARE_PATH);
        return false;
    }
    if (!EncryptionFolderGet(c.share, c.encFolder)) {
        TARV_LOG(LOG_ERR, "get encpath [%s] failed.", c.share->szName);
        return false;
    }
    c.encFolderState = TARVShareCheckFolderState(c.encFolder.c_str());
    return c.encFolderState >= 0;
}

bool SetFolderAside(Change &c)
{
    const std::string backup = c.oldPath + "_bkp" + std::to_string(static_cast<long>(time(nullptr)));
    if (!RenameFolder(c.oldPath, backup))
        return false;
    c.setAsideFrom = c.oldPath;
    c.oldPath = backup;
    return true;
}

// The share's folder back from aside. A folder that cannot come back leaves the share
// blocked and marked encrypted.
void PutFolderBack(Change &c, StepList &steps)
{
    if (TLIBCFileRename(c.oldPath.c_str(), c.setAsideFrom.c_str()) != 0) {
        TARV_LOG(LOG_ERR, "Failed to rename[%s]->[%s], errno=%m", c.oldPath.c_str(), c.setAsideFrom.c_str());
        steps.StopUndo();
        return;
    }
    TARVEARename(c.oldPath.c_str(), c.setAsideFrom.c_str(), -1, nullptr);
}

// The folder the mount made at the share's path and the encryption folder the change made,
// with what was copied into it.
void RemoveMountFolders(Change &c)
{
    if (!c.mountFolderThere && rmdir(c.newPath.c_str()) != 0 && errno != ENOENT)
        TARV_LOG(LOG_ERR, "Failed to remove [%s], errno=%m", c.newPath.c_str());
    if (!c.madeEncFolder.empty() && SHAREIRemoveDir(c.madeEncFolder.c_str(), 0) < 0)
        TARV_LOG(LOG_ERR, "Failed to remove the dir which path=%s and type = [0]", c.madeEncFolder.c_str());
    c.madeEncFolder.clear();
}

bool MountEncrypted(Change &c)
{
    c.share->status |= TARV_SHARE_STATUS_LOCKED;
    if (c.encFolderState == 0)
        c.madeEncFolder = c.encFolder;
    c.mountFolderThere = TARVShareCheckFolderState(c.newPath.c_str()) == 1;
    if (EncryptionActionWithKey(TARV_SHARE_ENC_ACTION_MOUNT, c.share) == 0)
        return true;
    TARV_LOG(LOG_ERR, "decrypt share [%s] failed.", c.share->szName);
    tarv::ErrorKeep keep;
    RemoveMountFolders(c);
    return false;
}

void Unmount(Change &c, StepList &steps)
{
    if (!LockShare(c.share)) {
        TARV_LOG(LOG_ERR, "Failed to unmount share %s: its folder %s stays aside", c.share->szName,
                 c.oldPath.c_str());
        steps.StopUndo();
        return;
    }
    RemoveMountFolders(c);
}

// Straight into the mounted share (a mount point below the folder was refused before).
bool EncryptData(Change &c)
{
    LogWriteBio(c, c.newPath.c_str());
    char oldRoot[kRootBytes], newRoot[kRootBytes];
    if (!VolumeRoots(c.oldPath.c_str(), c.newPath.c_str(), oldRoot, newRoot))
        return false;
    if (TARVShareMove(c.oldPath.c_str(), c.newPath.c_str(), TARV_SHARE_MOVE_DIRECT, c.copyOpt) != 0) {
        TARV_LOG(LOG_ERR, "Failed to Copy share's data: step=0x%X, oldpath=%s, newpath=%s", TARV_SHARE_MOVE_DIRECT,
                 c.oldPath.c_str(), c.newPath.c_str());
        return false;
    }
    return true;
}

// A share locked again once it is stored mounted, and stored so.
bool Relock(Change &c)
{
    if (!LockShare(c.share))
        return false;
    return TARVShareDBSet(c.db, c.share->szName, c.share) == 0 && TARVShareDBDump(c.db) == 0;
}

}  // namespace

void AddEncryptionSteps(Change &c, StepList &steps)
{
    steps.Add("check the share can be encrypted", [&c] { return CheckEncryption(c); });
    // Stored as locked and encrypted from the block on; a failure puts back the bits it was
    // stored with.
    steps.Add(
        "mark the share encrypted",
        [&c] {
            c.stored->status |= kEncryptBits;
            return true;
        },
        [&c] { c.stored->status = c.storedStatus; });
    steps.Add("block the share", [&c] { return BlockShare(c); });
    steps.Add("set the folder aside", [&c] { return SetFolderAside(c); }, [&c, &steps] { PutFolderBack(c, steps); });
    steps.Add("move the folder's metadata aside",
              [&c] { return TARVEARename(c.setAsideFrom.c_str(), c.oldPath.c_str(), -1, nullptr) == 0; });
    steps.Add("mount the encrypted share", [&c] { return MountEncrypted(c); }, [&c, &steps] { Unmount(c, steps); });
    steps.Add("encrypt the data", [&c] { return EncryptData(c); });
    AddKeep(steps, [&c] {
        TARV_LOG(LOG_ERR, "Share %s is encrypted at %s and stays stored as encrypted", c.share->szName,
                 c.newPath.c_str());
    });
    const bool lockAfter = HasBit(c.share, TARV_SHARE_STATUS_LOCKED);
    AddStoreStep(c, steps);
    // The key file holds only a check of the key unless the share mounts by itself (bit 0x4).
    if (!HasBit(c.share, TARV_SHARE_STATUS_AUTODECRYPT))
        steps.Add("wrap the key", [&c] {
            if (EncryptionActionWithKey(TARV_SHARE_ENC_ACTION_KEY_WRAP, c.share) == 0)
                return true;
            TARV_LOG(LOG_ERR, "Key re-encrypt failed.");
            return false;
        });
    if (lockAfter)
        steps.Add("lock the share again", [&c] { return Relock(c); });
    AddSettingsSteps(c, steps);
}

}  // namespace tarv::share::set
