// The share create and change: the state their steps share, and the functions that add
// each part's steps to a change.
#ifndef TARV_LIB_SHARE_SET_CHANGE_H
#define TARV_LIB_SHARE_SET_CHANGE_H

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/guard.h"
#include "share/share_internal.h"
#include "share/share_steps.h"
#include "tarv/plugin.h"
#include "tarv/share.h"

namespace tarv::share::set {

inline constexpr int kNameBytes = 492;
inline constexpr int kRootBytes = 64;
inline constexpr uint32_t kEncryptBits = TARV_SHARE_STATUS_LOCKED | TARV_SHARE_STATUS_ENCRYPTED;

using tarv::ShareOwner;

inline bool HasBit(const TARVSHARE *s, uint32_t bit) { return s != nullptr && (s->status & bit) != 0; }
inline bool IsLockedEncrypted(const TARVSHARE *s)
{
    return s != nullptr && (s->status & kEncryptBits) == kEncryptBits;
}
inline bool HasPath(const TARVSHARE *s) { return s->szPath != nullptr && s->szPath[0] != '\0'; }

// What a change does with the share's data, from the stored record and the request.
enum class Kind {
    Create,
    Plain,           // the data stays as it is, or moves as it is
    Encryption,      // a plain share becomes encrypted
    Decryption,      // an encrypted share becomes plain (mounted first when it is locked)
    EncryptedMove,   // an encrypted share moves, locked, as its encryption folder
};

// One create or change. The request and what the checks found; what was done is known by
// which steps finished, and the few facts below that an undo needs are about the share as
// it stands, not about how far the change got.
struct Change {
    const char *oldName;  // nullptr for a create
    TARVSHARE *share;
    TARVCOPYOPT *copyOpt;
    ChangeBatch *batch;

    bool Creating() const { return oldName == nullptr; }
    const char *Label() const { return Creating() ? "share create" : "share set"; }

    ShareOwner old;  // as TARVShareGet read it before the lock, until the hook record takes it
    std::string oldRecordName;
    mode_t targetFolderMode = 0;  // an empty folder stood at the new path
    TARVSHAREPLUGIN *hook = nullptr;
    // smb.conf could not be written for the hooks after a failed change: that failure is
    // the one the caller reads.
    struct {
        bool set;
        int code;
        const char *file;
        int line;
    } hookWriteError{false, 0, nullptr, 0};

    // Under the share lock.
    TARVSHAREDB *db = nullptr;
    bool locked = false;
    ShareOwner stored;  // as stored when the lock was taken
    uint32_t storedStatus = 0;  // of the stored record, before the change blocked it
    Kind kind = Kind::Create;
    std::string oldPath, newPath;  // oldPath: where the data is (set aside for an encryption)
    std::string setAsideFrom;      // the share's folder, when an encryption set it aside
    bool hasMount = false;         // a mount point lies below the old folder
    bool sameVolume = false;       // the folder moves by a rename
    bool writable = false;         // a create: the volume takes writes
    int folderState = 0;           // a create: TARVShareCheckFolderState of the new folder
    std::string madeEncFolder;     // the encryption folder the change made
    std::string encFolder;         // an encryption: the share's encryption folder
    int encFolderState = 0;
    bool mountFolderThere = false;  // a folder stood at the path the encryption mounts at
    std::string encFolderFrom, encFolderTo;  // an encrypted move: its encryption folder
    bool encFolderCopied = false;            // to another volume, the old one still there
    bool encFolderAway = false;              // could not be put back where the share expects it
    bool recorded = false;  // the smb.conf rewrite of the stored change is left to the batch
    // The database holds a record of the share that the change altered, under this name: a
    // failure puts the stored one back there. blocked: file sharing was told of a block.
    const char *putBackUnder = nullptr;
    bool blocked = false;

    Change(const char *oldName_, TARVSHARE *share_, TARVCOPYOPT *copyOpt_, ChangeBatch *batch_)
        : oldName(oldName_), share(share_), copyOpt(copyOpt_), batch(batch_)
    {
    }
    ~Change();
    Change(const Change &) = delete;
    Change &operator=(const Change &) = delete;
};

// The steps before the share lock: the arguments and the old record, then (from them) the
// paths and the index.
void AddRequestSteps(Change &c, StepList &steps);
void AddPathSteps(Change &c, StepList &steps);
void AddIndexSteps(Change &c, StepList &steps);
// The hook record, its scripts and the hooks run before the change; the record's undo runs
// the hooks after a failed change. RunPostHooks runs them after a change that went through
// (false when smb.conf could not be written for them).
void AddPreHookSteps(Change &c, StepList &steps);
bool RunPostHooks(Change &c, int result);
// Within a batch, smb.conf written before hook scripts run.
bool HooksSeeChanges(const Change &c);

// The work under the share lock; the lock is let go after it in every case.
bool RunLocked(Change &c);
void Unlock(Change &c);
// A fresh handle for putting a record back: while the data was copied, a reader may have
// rebuilt the cache from smb.conf under the handle the change holds.
bool ReopenDb(Change &c);

// The steps of each kind of change, added once the stored record is read, each in the
// order of its change, with smb.conf and the settings that name the share last.
void AddCreateSteps(Change &c, StepList &steps);
void AddPlainSteps(Change &c, StepList &steps);
void AddEncryptionSteps(Change &c, StepList &steps);
void AddDecryptionSteps(Change &c, StepList &steps);
void AddEncryptedMoveSteps(Change &c, StepList &steps);

// Parts several kinds share. A folder that moves, and a decryption: blocked and staged
// unless a rename will do; the rename on its volume; the staged data moved into place.
void AddPlaceDataSteps(Change &c, StepList &steps);
void AddRenameStep(Change &c, StepList &steps);
void AddIntoPlaceStep(Change &c, StepList &steps);
// The share blocked while its data moves: from the block on, a failure puts its record
// back unblocked.
bool BlockShare(Change &c);
// The record stored under its new name, smb.conf rewritten or left to the batch; then the
// key file renamed after the share; last smb.conf for the access map and the settings.
void AddStoreStep(Change &c, StepList &steps);
void AddKeyRenameStep(Change &c, StepList &steps);
void AddSettingsSteps(Change &c, StepList &steps);
// Side settings of a change that went through, once the lock is let go: failures only log.
void AfterSuccess(Change &c);

// A point of no return: a later failure leaves everything as it is and logs what stays.
void AddKeep(StepList &steps, std::function<void()> note);

// Encryption actions on a record the change holds (the share lock is held).
bool EncryptionRequest(TARVSHARE *share, TARVSHAREENCINFO &request);
bool EncryptionFolderGet(TARVSHARE *share, std::string &folder);
int EncryptionActionWithKey(TARV_SHARE_ENC_ACTION action, TARVSHARE *share);
bool LockShare(TARVSHARE *share);
// The volume roots of two share paths: false, logged as an illegal pair, when one has none.
bool VolumeRoots(const char *oldPath, const char *newPath, char (&oldRoot)[kRootBytes], char (&newRoot)[kRootBytes]);
// Renames a folder for the change: the error set (0x8A00 on a read-only volume) and the
// line logged when it fails.
bool RenameFolder(const std::string &from, const std::string &to);
void LogWriteBio(const Change &c, const char *path);

}  // namespace tarv::share::set

#endif
