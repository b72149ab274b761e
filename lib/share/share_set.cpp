#include <strings.h>
#include <sys/file.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/error_keep.h"
#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/afputil.h"
#include "tarv/backup.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/fs.h"
#include "tarv/index.h"
#include "tarv/lock.h"
#include "tarv/plugin.h"
#include "tarv/proc.h"
#include "tarv/service_link.h"
#include "tarv/share.h"
#include "tarv/unicode.h"
#include "tarv/usbcopy.h"

namespace {

constexpr int kNameBytes = 492;
constexpr uint32_t kEncryptBits = TARV_SHARE_STATUS_LOCKED | TARV_SHARE_STATUS_ENCRYPTED;

struct ShareDeleter {
    void operator()(TARVSHARE *s) const { TARVShareFree(s); }
};
using ShareOwner = std::unique_ptr<TARVSHARE, ShareDeleter>;

bool HasBit(const TARVSHARE *s, uint32_t bit) { return s != nullptr && (s->status & bit) != 0; }

bool IsLockedEncrypted(const TARVSHARE *s) { return s != nullptr && (s->status & kEncryptBits) == kEncryptBits; }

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
    return TARVShareDBCheckExists(db, upper, static_cast<int>(strlen(upper)), nullptr, 0) == 1;
}

// A copy-button destination that names the old share follows it.
bool CopyDestinationFollows(const char *supportKey, const char *folderKey, int type, const char *oldName,
                            const TARVSHARE *share, const char *message)
{
    if (!TLIBCConfDefaultIsYes(supportKey))
        return true;
    char folder[kNameBytes] = "";
    const int got = TLIBCFileGetKeyValue(TLIB_INFO_CONF, folderKey, folder, sizeof folder, 0);
    if (got < 0 || (got > 0 && strcmp(folder, oldName) == 0 && USBCopySetDestFolder(type, share) != 0)) {
        syslog(LOG_ERR, "%s:%d %s", __FILE_NAME__, __LINE__, message);
        return false;
    }
    return true;
}

// The settings that name the share by its old name, once the new record is stored. false
// for the failures that fail the change.
bool FollowRename(const char *oldName, const char *storedOldName, const TARVSHARE *share)
{
    if (!CopyDestinationFollows("sdcopy", "sdcopyfolder", 2, oldName, share,
                                "Failed to get SDCopy destination folder") ||
        !CopyDestinationFollows("usbcopy", "usbcopyfolder", 1, oldName, share,
                                "Failed to get USBCopy destination folder"))
        return false;

    char ftpRoot[kNameBytes] = "";
    const int got = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "ftpanonymousroot", ftpRoot, sizeof ftpRoot, 0);
    if (got < 0) {
        TARV_LOG(LOG_ERR, "TLIBCFileGetKeyValue failed!! tarverr=[0x%04X]", TLIBCErrGet());
        return false;
    }
    if (got > 0 && strcasecmp(ftpRoot, oldName) == 0 &&
        TLIBCFileSetKeyValue(TLIB_INFO_CONF, "ftpanonymousroot", share->szName, TLIB_INFO_LINE_FORMAT) < 0) {
        TARV_LOG(LOG_ERR, "TLIBCFileGetKeyValue failed!! tarverr=[0x%04X]", TLIBCErrGet());
        return false;
    }

    char defShare[32] = "";
    const int gotDef = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "defshare", defShare, sizeof defShare, 0);
    const char *value = nullptr;
    if (strcmp(gotDef > 0 ? defShare : "public", storedOldName) == 0)
        value = share->szName;
    else if (gotDef <= 0)
        value = "public";
    if (value != nullptr && TLIBCFileSetKeyValue(TLIB_INFO_CONF, "defshare", value, TLIB_INFO_LINE_FORMAT) < 0)
        TARV_LOG(LOG_ERR, "Failed to set key value(%s=\"%s\").", "defshare", value);

    if (TARVServiceShareUpdate(oldName, share->szName, share->szPath) != 0)
        TARV_LOG(LOG_ERR, "Failed to update service linke from %s to %s.", oldName, share->szName);
    return true;
}

// One change, in the order the settings that depend on the share must follow it.
class ShareChange {
public:
    ShareChange(const char *oldName, TARVSHARE *share) : oldName_(oldName), share_(share) {}
    ~ShareChange()
    {
        if (locked_ || db_ != nullptr)
            Unlock();
        if (hook_ != nullptr) {
            TARVShareFree(hook_->pOldShare);
            TARVPluginExit(&hook_->plugin);
            free(hook_);
        }
    }

    int Run()
    {
        int result = Prepare() ? 0 : -1;
        if (result == 0 && hook_ != nullptr) {
            result = Locked() ? 0 : -1;
            Unlock();
            if (result == 0)
                AfterSuccess();
        }
        Finish(result);
        return result;
    }

private:
    // Everything before the share lock: the arguments, the old record, the index and the
    // hook scripts run before the change.
    bool Prepare()
    {
        if (share_ == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return false;
        }
        if (!BlTLIBIsShareName(share_->szName)) {
            TARV_LOG(LOG_ERR, "Bad BlTLIBIsShareName with %s", share_->szName != nullptr ? share_->szName : "");
            TLIBC_ERR_SET(TLIB_ERR_SHARE_NAME);
            return false;
        }
        if (oldName_ == nullptr) {
            TARV_LOG(LOG_ERR, "Creating share %s is not available", share_->szName);
            TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
            return false;
        }
        TARVSHARE *old = nullptr;
        const int got = TARVShareGet(oldName_, &old);
        old_.reset(old);
        if (got != 0)
            return false;
        oldRecordName_ = old_->szName;
        if (!ShareVolumeWritableCheck(share_->szPath) || !ShareVolumeWritableCheck(old_->szPath))
            return false;

        const bool indexOn = HasBit(share_, TARV_SHARE_STATUS_FILEINDEX);
        if (indexOn && !HasBit(old_.get(), TARV_SHARE_STATUS_FILEINDEX)) {
            const int enough = TARVIndexFindexIsSpaceEnough(share_->szPath);
            if (enough < 0)
                return false;
            if (enough == 0) {
                TLIBC_ERR_SET(TLIB_ERR_WRITE);
                return false;
            }
        }
        if (HasBit(old_.get(), TARV_SHARE_STATUS_FILEINDEX)) {
            if (!indexOn) {
                TARVShareFindexSet(2, oldName_);
                indexTurnedOff_ = true;
            } else if (!IsLockedEncrypted(old_.get())) {
                TARVIndexFindexNotify(oldName_, 1);
                indexNotified_ = true;
            }
        }

        hook_ = static_cast<TARVSHAREPLUGIN *>(calloc(1, sizeof(TARVSHAREPLUGIN)));
        if (hook_ == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return false;
        }
        hook_->pOldShare = old_.release();
        hook_->pNewShare = share_;
        if (TARVPluginInit("share", "share_set", &hook_->plugin) != 0) {
            TARV_LOG(LOG_ERR, "Fail to do plugin init" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            hook_->plugin.blInit = 0;
            return false;
        }
        if (ShareSetPluginRun(TARV_PLUGIN_ACTION_PRE, hook_) != 0)
            TARV_LOG(LOG_ERR, "Fail to execute share plugin (PRE)");
        return true;
    }

    // The work under the share lock, up to the rewrite of smb.conf.
    bool Locked()
    {
        if (TLIBCFileLock(TLIB_LOCK_SMB | LOCK_EX | LOCK_NB, 5) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_LOCK);
            return false;
        }
        locked_ = true;
        db_ = TARVShareDBOpenDefault();
        if (db_ == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return false;
        }
        if (!NamesAllowed())
            return false;
        share_->status |= TARVShareDefaultStatusGet(share_->szName);

        TARVSHARE *stored = nullptr;
        const int got = TARVShareDBGet(db_, oldName_, &stored);
        ShareOwner storedOld(stored);
        if (got != 0) {
            TARV_LOG(LOG_ERR, "Failed to get share naming %s", oldName_);
            return false;
        }
        const char *noPath = storedOld->szPath == nullptr || storedOld->szPath[0] == '\0' ? oldName_
                             : share_->szPath == nullptr || share_->szPath[0] == '\0'     ? share_->szName
                                                                                          : nullptr;
        if (noPath != nullptr) {
            TARV_LOG(LOG_ERR, "There is no path configuration in share %s", noPath);
            TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
            return false;
        }

        // What the data must do. Only a change that leaves the folder and its encryption
        // where they are is made here.
        const uint32_t oldEnc = storedOld->status & kEncryptBits;
        const uint32_t newEnc = share_->status & kEncryptBits;
        const bool decrypt = (storedOld->status & (kEncryptBits | TARV_SHARE_STATUS_AUTODECRYPT |
                                                   TARV_SHARE_STATUS_BLOCKED)) == TARV_SHARE_STATUS_ENCRYPTED &&
                             ShareStatusIsNormal(share_->status) == 1;
        const bool encrypt = oldEnc == 0 && newEnc == TARV_SHARE_STATUS_ENCRYPTED;
        if (decrypt || encrypt || strcmp(storedOld->szPath, share_->szPath) != 0) {
            TARV_LOG(LOG_ERR, "Moving the data of share %s from [%s] to [%s] is not available", oldName_,
                     storedOld->szPath, share_->szPath);
            TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
            return false;
        }
        if (share_->status & TARV_SHARE_STATUS_ENCRYPTED)
            share_->lenEncKey = storedOld->lenEncKey;

        if (TARVShareDBSet(db_, oldName_, share_) != 0)
            return false;
        if (!FollowRename(oldName_, storedOld->szName, share_))
            return false;
        storedOld.reset();

        if (TARVShareDBDump(db_) != 0)
            return false;
        if (TARVShareMapSet(oldName_, share_, nullptr) != 0)
            TARV_LOG(LOG_ERR, "Failed to set share right map: old name: %s, new name: %s, errno=0x%04X", oldName_,
                     share_->szName, TLIBCErrGet());
        if (TARVAFPUtilTimeMachineSet(oldName_, share_->szName) != 0)
            TARV_LOG(LOG_ERR, "Failed to rename time machine share: old: %s, new name: %s, errno=0x%04X", oldName_,
                     share_->szName, TLIBCErrGet());
        return true;
    }

    // The new name must be free unless it is the old one in another case; the old one
    // must be stored.
    bool NamesAllowed()
    {
        char upperNew[kNameBytes];
        if (UpperName(share_->szName, upperNew) != 1)
            return false;
        const bool newExists = NameExists(db_, upperNew);
        const int cmp = TLIBCUnicodeUTF8StrCaseCmp(oldName_, share_->szName);
        if (cmp == -2)
            return false;
        if (cmp != 0 && newExists) {
            TLIBC_ERR_SET(TLIB_ERR_SHARE_EXISTS);
            return false;
        }
        if (cmp == 0 && !newExists) {
            TLIBC_ERR_SET(TLIB_ERR_SHARE_NOT_FOUND);
            return false;
        }
        char upperOld[kNameBytes];
        if (UpperName(oldName_, upperOld) != 1)
            return false;
        if (!NameExists(db_, upperOld)) {
            TLIBC_ERR_SET(TLIB_ERR_SHARE_NOT_FOUND);
            return false;
        }
        return true;
    }

    void Unlock()
    {
        tarv::ErrorKeep keep;
        TARVShareDBClose(db_);
        db_ = nullptr;
        if (locked_ && TLIBCFileUnlock(TLIB_LOCK_SMB) != 0) {
            keep.Dismiss();
            TLIBC_ERR_SET(TLIB_ERR_UNLOCK);
        }
        locked_ = false;
    }

    // Side settings of a stored change: their failures are only logged.
    void AfterSuccess()
    {
        tarv::ErrorKeep keep;
        const TARVSHARE *old = hook_->pOldShare;
        if (TARVBackupS2SWatchedShareUpdate(old, share_) != 0)
            TARV_LOG(LOG_ERR, "Failed to update S2S watched share. remove share:[%s], add share:[%s]", old->szName,
                     share_->szName);
        if (HasBit(share_, TARV_SHARE_STATUS_FILEINDEX) && !IsLockedEncrypted(share_)) {
            if (!HasBit(old, TARV_SHARE_STATUS_FILEINDEX))
                TARVShareFindexSet(1, share_->szName);
            else
                TARVIndexFindexNotify(share_->szName, 0);
        }
        if (HasBit(share_, TARV_SHARE_STATUS_EDIT_ACL) && !HasBit(old, TARV_SHARE_STATUS_EDIT_ACL))
            TLIBCExec("/usr/tarv/bin/tarvacltool", "-set-share-default-perm", share_->szPath, nullptr, nullptr);
    }

    // The hook scripts after the change, and the index undone when it failed.
    void Finish(int result)
    {
        tarv::ErrorKeep keep;
        if (hook_ != nullptr) {
            hook_->result = result;
            if (ShareSetPluginRun(TARV_PLUGIN_ACTION_POST, hook_) != 0)
                TARV_LOG(LOG_ERR, "Fail to execute share plugin (POST)");
            ShareSetPluginExit(hook_);
            free(hook_);
            hook_ = nullptr;
        }
        if (result != 0 && indexTurnedOff_)
            TARVShareFindexSet(1, oldRecordName_.c_str());
        else if (result != 0 && indexNotified_)
            TARVIndexFindexNotify(oldRecordName_.c_str(), 0);
    }

    const char *oldName_;
    TARVSHARE *share_;
    ShareOwner old_;
    std::string oldRecordName_;
    TARVSHAREPLUGIN *hook_ = nullptr;
    TARVSHAREDB *db_ = nullptr;
    bool locked_ = false;
    bool indexTurnedOff_ = false;
    bool indexNotified_ = false;
};

}  // namespace

int TARVShareSet(const char *szOldName, TARVSHARE *pShare, struct _tag_TARVCOPYOPT_ *pCopyOpt)
{
    (void)pCopyOpt;  // handed to the data moves, which this build does not make
    return tarv::OrOutOfMemory(-1, [&] {
        ShareChange change(szOldName, pShare);
        return change.Run();
    });
}
