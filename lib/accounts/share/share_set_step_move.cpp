// A folder that moves: a rename on the same volume, else a blocked copy through the staging
// folder of the new volume, moved into place once the change is stored. A decryption
// always goes through the staging folder: the plain copy is staged from the mounted share.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/error_keep.h"
#include "common/log.h"
#include "share/share_set_change.h"
#include "tarv/ea.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/share.h"

namespace tarv::share::set {
namespace {

bool CheckPlace(Change &c)
{
    if (c.hasMount) {
        TARV_LOG(LOG_ERR, "A mount point lies below [%s]", c.oldPath.c_str());
        TLIBC_ERR_SET(TLIB_ERR_SHARE_PATH);
        return false;
    }
    LogWriteBio(c, c.newPath.c_str());
    char oldRoot[kRootBytes], newRoot[kRootBytes];
    if (!VolumeRoots(c.oldPath.c_str(), c.newPath.c_str(), oldRoot, newRoot))
        return false;
    c.sameVolume = strcmp(oldRoot, newRoot) == 0 && c.kind != Kind::Decryption;
    return true;
}

void CleanStaging(const Change &c) { TARVShareMove(nullptr, c.newPath.c_str(), TARV_SHARE_MOVE_TMP_CLEAN, nullptr); }

bool Stage(Change &c)
{
    if (TARVShareMove(c.oldPath.c_str(), c.newPath.c_str(), TARV_SHARE_MOVE_TO_TMP, c.copyOpt) == 0)
        return true;
    TARV_LOG(LOG_ERR, "Failed to Copy share's data: step=0x%X, oldpath=%s, newpath=%s", TARV_SHARE_MOVE_TO_TMP,
             c.oldPath.c_str(), c.newPath.c_str());
    tarv::ErrorKeep keep;
    CleanStaging(c);
    return false;
}

// While the old folder is whole, what reached the new path is a copy: it goes, and an
// empty folder that stood there comes back.
void RemoveCopyInPlace(const Change &c)
{
    if (TARVShareCheckFolderState(c.oldPath.c_str()) != 1 || TARVShareCheckFolderState(c.newPath.c_str()) != 1)
        return;
    SHAREIRemoveDir(c.newPath.c_str(), 0);
    if (c.targetFolderMode != 0 && mkdir(c.newPath.c_str(), 0777) == 0)
        chmod(c.newPath.c_str(), c.targetFolderMode);
}

bool IntoPlace(Change &c)
{
    if (TARVShareMove(c.oldPath.c_str(), c.newPath.c_str(), TARV_SHARE_MOVE_FROM_TMP, nullptr) == 0)
        return true;
    TARV_LOG(LOG_ERR, "Failed to Move tmp data to new share: old path: %s, new path: %s", c.oldPath.c_str(),
             c.newPath.c_str());
    if (c.kind != Kind::Decryption) {
        tarv::ErrorKeep keep;
        RemoveCopyInPlace(c);
    }
    return false;
}

bool RenameInPlace(Change &c)
{
    if (!RenameFolder(c.oldPath, c.newPath))
        return false;
    if (TARVEARename(c.oldPath.c_str(), c.newPath.c_str(), -1, nullptr) != 0)
        TARV_LOG(LOG_ERR, "Failed to rename the metadata of [%s] to [%s]", c.oldPath.c_str(), c.newPath.c_str());
    return true;
}

void RenameBack(const Change &c)
{
    if (TLIBCFileRename(c.newPath.c_str(), c.oldPath.c_str()) != 0)
        TARV_LOG(LOG_ERR, "Failed to rename[%s]->[%s], errno=%m", c.newPath.c_str(), c.oldPath.c_str());
    else
        TARVEARename(c.newPath.c_str(), c.oldPath.c_str(), -1, nullptr);
}

}  // namespace

bool BlockShare(Change &c)
{
    c.blocked = true;
    c.putBackUnder = c.oldName;
    return ShareSetForbidden(c.db, c.stored.get(), c.oldName) == 0;
}

void AddPlaceDataSteps(Change &c, StepList &steps)
{
    steps.Add("check where the data goes", [&c] { return CheckPlace(c); });
    steps.Add("block the share", [&c] { return c.sameVolume || BlockShare(c); });
    steps.Add(
        "stage the data", [&c] { return c.sameVolume || Stage(c); },
        [&c] {
            if (!c.sameVolume)
                CleanStaging(c);
        });
}

void AddRenameStep(Change &c, StepList &steps)
{
    steps.Add(
        "rename the folder", [&c] { return !c.sameVolume || RenameInPlace(c); },
        [&c] {
            if (c.sameVolume)
                RenameBack(c);
        });
}

// The staged data replaces the old folder last, so that every failure before it still
// finds the old folder whole. After a decryption the old folder holds only what is gone.
void AddIntoPlaceStep(Change &c, StepList &steps)
{
    std::function<void()> undo;
    if (c.kind != Kind::Decryption)
        undo = [&c] {
            if (!c.sameVolume)
                RemoveCopyInPlace(c);
        };
    steps.Add("move the data into place", [&c] { return c.sameVolume || IntoPlace(c); }, std::move(undo));
}

// The data stays as it is, or moves as it is. The key file is named after the share: it
// follows a rename of an encrypted share.
void AddPlainSteps(Change &c, StepList &steps)
{
    const bool moves = c.oldPath != c.newPath;
    if (moves) {
        AddPlaceDataSteps(c, steps);
        AddRenameStep(c, steps);
    }
    AddStoreStep(c, steps);
    if ((c.storedStatus & TARV_SHARE_STATUS_ENCRYPTED) != 0 && HasBit(c.share, TARV_SHARE_STATUS_ENCRYPTED) &&
        strcmp(c.stored->szName, c.share->szName) != 0)
        AddKeyRenameStep(c, steps);
    if (moves)
        AddIntoPlaceStep(c, steps);
    AddSettingsSteps(c, steps);
}

}  // namespace tarv::share::set
