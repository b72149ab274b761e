// The share lock of a create or change, the checks under it and the record as stored; the
// change's steps are chosen from that record and the request.
#include <sys/file.h>

#include <cstring>

#include "common/error_keep.h"
#include "common/log.h"
#include "share/service_hooks.h"
#include "share/share_set_change.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/fs.h"
#include "tarv/lock.h"
#include "tarv/share.h"
#include "tarv/unicode.h"

namespace tarv::share::set {
namespace {

// The upper-cased name into buf: 1, 0 for a name that upper-cases to nothing (0x0D00), -1.
int UpperName(const char *name, char (&buf)[kNameBytes])
{
    if (TLIBCUnicodeUTF8StrUpper(name, buf, sizeof buf) < 0)
        return -1;
    if (buf[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    return 1;
}

bool NameExists(TARVSHAREDB *db, const char *upper)
{
    tarv::ErrorKeep keep;
    return TARVShareDBCheckExists(db, upper, static_cast<int>(strlen(upper)), nullptr, 0) == 1;
}

bool TakeLock(Change &c)
{
    if (TLIBCFileLock(TLIB_LOCK_SMB | LOCK_EX | LOCK_NB, 5) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_LOCK);
        return false;
    }
    c.locked = true;
    c.db = c.batch != nullptr ? c.batch->Acquire() : TARVShareDBOpenDefault();
    if (c.db == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return false;
    }
    return true;
}

// A name is taken by a stored share and by a section of smb.conf that is no record.
// true when free; false with the error set when taken or when that cannot be told.
bool NameFree(Change &c, const char *upper)
{
    if (NameExists(c.db, upper)) {
        TLIBC_ERR_SET(TLIB_ERR_SHARE_EXISTS);
        return false;
    }
    const int kept = KeptSectionNamed(c.db->pBdb, c.share->szName);
    if (kept == 1)
        TLIBC_ERR_SET(TLIB_ERR_SHARE_EXISTS);
    return kept == 0;
}

// The new name must be free unless it is the old one in another case; the old one must
// be stored.
bool NamesAllowed(Change &c)
{
    char upperNew[kNameBytes];
    if (UpperName(c.share->szName, upperNew) != 1)
        return false;
    if (c.Creating())
        return NameFree(c, upperNew);
    const int cmp = TLIBCUnicodeUTF8StrCaseCmp(c.oldName, c.share->szName);
    if (cmp == -2)
        return false;
    if (cmp != 0 && !NameFree(c, upperNew))
        return false;
    const bool newExists = NameExists(c.db, upperNew);
    if (cmp == 0 && !newExists) {
        TLIBC_ERR_SET(TLIB_ERR_SHARE_NOT_FOUND);
        return false;
    }
    char upperOld[kNameBytes];
    if (UpperName(c.oldName, upperOld) != 1)
        return false;
    if (!NameExists(c.db, upperOld)) {
        TLIBC_ERR_SET(TLIB_ERR_SHARE_NOT_FOUND);
        return false;
    }
    return true;
}

// A plain share that becomes encrypted: mounted, or locked once its data is encrypted.
bool IsEncryption(const TARVSHARE *stored, const TARVSHARE *share)
{
    return (stored->status & kEncryptBits) == 0 && HasBit(share, TARV_SHARE_STATUS_ENCRYPTED);
}

// An encrypted share that becomes a plain one: a mounted one, or a locked one once it is
// mounted. Without bit 0x2 the bits 0x1 and 0x4 mean nothing, and a record that kept one
// would not be decrypted.
bool IsDecryption(const TARVSHARE *stored, const TARVSHARE *share)
{
    if (HasBit(share, TARV_SHARE_STATUS_ENCRYPTED))
        return false;
    return (stored->status & kEncryptBits) == TARV_SHARE_STATUS_ENCRYPTED || IsLockedEncrypted(stored);
}

// An encrypted share that moves and stays encrypted: it moves locked, as its encryption
// folder.
bool IsEncryptedMove(const TARVSHARE *stored, const TARVSHARE *share)
{
    return HasBit(stored, TARV_SHARE_STATUS_ENCRYPTED) && HasBit(share, TARV_SHARE_STATUS_ENCRYPTED) &&
           HasPath(stored) && HasPath(share) && strcmp(stored->szPath, share->szPath) != 0;
}

// The record as stored, its paths, and what the change does with the data.
bool ReadStored(Change &c)
{
    TARVSHARE *stored = nullptr;
    const int got = TARVShareDBGet(c.db, c.oldName, &stored);
    c.stored.reset(stored);
    if (got != 0) {
        TARV_LOG(LOG_ERR, "Failed to get share naming %s", c.oldName);
        return false;
    }
    const char *noPath = !HasPath(c.stored.get()) ? c.oldName : !HasPath(c.share) ? c.share->szName : nullptr;
    if (noPath != nullptr) {
        TARV_LOG(LOG_ERR, "There is no path configuration in share %s", noPath);
        TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
        return false;
    }
    c.oldPath = c.stored->szPath;
    c.newPath = c.share->szPath;
    if (!HasBit(c.stored.get(), TARV_SHARE_STATUS_ENCRYPTED)) {
        const int mount = TARVFSHasMountPoint(c.oldPath.c_str());
        if (mount < 0)
            TARV_LOG(LOG_ERR, "Fail to check TARVFSHasMountPoint(%s)" TLIBC_ERR_FMT, c.oldPath.c_str(),
                     TLIBC_ERR_ARGS);
        c.hasMount = mount == 1;
    }
    c.storedStatus = c.stored->status;
    if (!HasBit(c.share, TARV_SHARE_STATUS_ENCRYPTED))
        c.share->status &= ~static_cast<uint32_t>(TARV_SHARE_STATUS_LOCKED | TARV_SHARE_STATUS_AUTODECRYPT);
    if (IsEncryption(c.stored.get(), c.share))
        c.kind = Kind::Encryption;
    else if (IsDecryption(c.stored.get(), c.share))
        c.kind = Kind::Decryption;
    else if (IsEncryptedMove(c.stored.get(), c.share))
        c.kind = Kind::EncryptedMove;
    else
        c.kind = Kind::Plain;
    if (c.kind != Kind::Encryption && HasBit(c.share, TARV_SHARE_STATUS_ENCRYPTED))
        c.share->lenEncKey = c.stored->lenEncKey;
    return true;
}

// Puts the share back as it was before the change: the record as stored, unblocked. A
// share whose folder could not be put back is left to what its undo said.
void AddHoldStep(Change &c, StepList &steps)
{
    steps.Add("hold the stored record", [] { return true; },
              [&c] {
                  if (c.putBackUnder == nullptr)
                      return;
                  const char *stays = c.blocked ? ": it stays blocked" : "";
                  if (!ReopenDb(c)) {
                      TARV_LOG(LOG_ERR, "Failed to put share %s back%s", c.oldName, stays);
                      return;
                  }
                  c.stored->status &= ~static_cast<uint32_t>(TARV_SHARE_STATUS_BLOCKED);
                  if (TARVShareDBSet(c.db, c.putBackUnder, c.stored.get()) != 0 || TARVShareDBDump(c.db) != 0)
                      TARV_LOG(LOG_ERR, "Failed to put share %s back%s", c.oldName, stays);
                  if (c.blocked && FileSharingReload() != 0)
                      TARV_LOG(LOG_ERR, "Failed to reload file sharing after share %s was put back", c.oldName);
              });
}

// The steps of a change, chosen by what it does with the data, after the one that puts the
// stored record back when a later one fails.
void AddChangeSteps(Change &c, StepList &steps)
{
    AddHoldStep(c, steps);
    switch (c.kind) {
    case Kind::Encryption:
        AddEncryptionSteps(c, steps);
        break;
    case Kind::Decryption:
        AddDecryptionSteps(c, steps);
        break;
    case Kind::EncryptedMove:
        AddEncryptedMoveSteps(c, steps);
        break;
    default:
        AddPlainSteps(c, steps);
        break;
    }
}

}  // namespace

bool RunLocked(Change &c)
{
    StepList head;
    head.Add("take the share lock", [&c] { return TakeLock(c); });
    head.Add("check the names", [&c] {
        if (!NamesAllowed(c))
            return false;
        c.share->status |= TARVShareDefaultStatusGet(c.share->szName);
        return true;
    });
    if (!c.Creating())
        head.Add("read the stored record", [&c] { return ReadStored(c); });
    bool ok = head.Run(c.Label());
    if (ok) {
        StepList steps;
        if (c.Creating())
            AddCreateSteps(c, steps);
        else
            AddChangeSteps(c, steps);
        ok = steps.Run(c.Label());
    }
    if (!ok && c.recorded)
        c.batch->Unrecord();
    Unlock(c);
    return ok;
}

bool ReopenDb(Change &c)
{
    if (c.batch != nullptr) {
        c.db = c.batch->Reopen();
        return c.db != nullptr;
    }
    TARVShareDBClose(c.db);
    c.db = TARVShareDBOpenDefault();
    return c.db != nullptr;
}

void Unlock(Change &c)
{
    if (c.batch != nullptr && c.db != nullptr) {
        // The batch keeps the database open for the next change.
        c.batch->Release();
        c.db = nullptr;
    }
    CloseAndUnlock(&c.db, &c.locked);
}

}  // namespace tarv::share::set
