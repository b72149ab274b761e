// The stored change and what follows it: smb.conf, the settings that name the share, and
// once the lock is let go, the programs and indexes that hear of it.
#include <strings.h>
#include <syslog.h>

#include <cstring>
#include <string>

#include "common/error_keep.h"
#include "common/log.h"
#include "share/service_hooks.h"
#include "share/share_set_change.h"
#include "tarv/afputil.h"
#include "tarv/backup.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/index.h"
#include "tarv/nfs.h"
#include "tarv/proc.h"
#include "tarv/share.h"
#include "tarv/usbcopy.h"

namespace tarv::share::set {
namespace {

// Within a batch the rewrite of smb.conf waits until something could read it.
bool Store(Change &c)
{
    std::string before;
    const bool deferDump = c.batch != nullptr && c.batch->Before(c.oldName, &before) == 0;
    if (TARVShareDBSet(c.db, c.oldName, c.share) != 0)
        return false;
    c.putBackUnder = c.share->szName;
    c.recorded = deferDump && c.batch->Stored(c.oldName, before, c.share) == 0;
    return c.recorded || TARVShareDBDump(c.db) == 0;
}

// Whether the access map reads the share's section of smb.conf: for a share without a
// path, on a USB or eSATA volume, or of an external reserved name.
bool MapReadsConf(const Change &c)
{
    const char *path = c.share->szPath;
    const bool external =
        path != nullptr && (strncmp(path, "/volumeUSB", 10) == 0 || strncmp(path, "/volumeSATA", 11) == 0);
    return path == nullptr || external || ShareMapIsExternalName(c.oldName, nullptr) == 1;
}

// A copy-button destination that names the old share follows it; a failure is only logged.
void CopyDestinationFollows(const char *supportKey, const char *folderKey, int type, const char *oldName,
                            const TARVSHARE *share, const char *message)
{
    if (!TLIBCConfDefaultIsYes(supportKey))
        return;
    char folder[kNameBytes] = "";
    const int got = TLIBCFileGetKeyValue(TLIB_INFO_CONF, folderKey, folder, sizeof folder, 0);
    if (got < 0 || (got > 0 && strcmp(folder, oldName) == 0 && USBCopySetDestFolder(type, share) != 0))
        syslog(LOG_ERR, "%s:%d %s", __FILE_NAME__, __LINE__, message);
}

void FtpRootFollows(const char *oldName, const TARVSHARE *share)
{
    char ftpRoot[kNameBytes] = "";
    const int got = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "ftpanonymousroot", ftpRoot, sizeof ftpRoot, 0);
    if (got < 0)
        TARV_LOG(LOG_ERR, "TLIBCFileGetKeyValue failed!! tarverr=[0x%04X]", TLIBCErrGet());
    else if (got > 0 && strcasecmp(ftpRoot, oldName) == 0 &&
             TLIBCFileSetKeyValue(TLIB_INFO_CONF, "ftpanonymousroot", share->szName, TLIB_INFO_LINE_FORMAT) < 0)
        TARV_LOG(LOG_ERR, "TLIBCFileGetKeyValue failed!! tarverr=[0x%04X]", TLIBCErrGet());
}

void DefaultShareFollows(const char *storedOldName, const TARVSHARE *share)
{
    // As long as the longest share name, so that a long default share is read as itself.
    char defShare[kNameBytes] = "";
    const int gotDef = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "defshare", defShare, sizeof defShare, 0);
    const char *value = nullptr;
    if (strcmp(gotDef > 0 ? defShare : "public", storedOldName) == 0)
        value = share->szName;
    else if (gotDef <= 0)
        value = "public";
    if (value != nullptr && TLIBCFileSetKeyValue(TLIB_INFO_CONF, "defshare", value, TLIB_INFO_LINE_FORMAT) < 0)
        TARV_LOG(LOG_ERR, "Failed to set key value(%s=\"%s\").", "defshare", value);
}

// The settings that name the share by its old name, once the change is stored and
// smb.conf rewritten. Each failure is only logged.
void FollowRename(const char *oldName, const char *storedOldName, const TARVSHARE *share)
{
    CopyDestinationFollows("sdcopy", "sdcopyfolder", 2, oldName, share, "Failed to get SDCopy destination folder");
    CopyDestinationFollows("usbcopy", "usbcopyfolder", 1, oldName, share, "Failed to get USBCopy destination folder");
    FtpRootFollows(oldName, share);
    DefaultShareFollows(storedOldName, share);
    if (ServiceShareUpdate(oldName, share->szName, share->szPath) != 0)
        TARV_LOG(LOG_ERR, "Failed to update service linke from %s to %s.", oldName, share->szName);
}

// Whether the share's folder moved: renamed, staged and moved into place, copied into the
// encrypted mount, or moved as its encryption folder (with or without a folder at its path).
bool FolderMoved(const Change &c)
{
    return c.sameVolume || c.kind == Kind::Encryption || c.kind == Kind::Decryption ||
           c.kind == Kind::EncryptedMove || (c.kind == Kind::Plain && c.oldPath != c.newPath);
}

// The settings that name the share, after smb.conf is rewritten: failures only log.
void SideSettings(Change &c)
{
    tarv::ErrorKeep keep;
    // An encrypted share keeps its path; only its data went through the folder set aside.
    const std::string &from = c.setAsideFrom.empty() ? c.oldPath : c.setAsideFrom;
    if (TLIBCConfDefaultIsYes("supportNFS") && FolderMoved(c) && from != c.newPath &&
        TARVNFSRuleChangePath("/etc/exports", from.c_str(), c.newPath.c_str()) != 0)
        TARV_LOG(LOG_ERR, "Failed to change path from %s to %s", from.c_str(), c.newPath.c_str());
    FollowRename(c.oldName, c.stored->szName, c.share);
    // A map that does not read smb.conf keeps no entry of the share: nothing to do.
    if ((c.batch == nullptr || MapReadsConf(c)) && TARVShareMapSet(c.oldName, c.share, nullptr) != 0)
        TARV_LOG(LOG_ERR, "Failed to set share right map: old name: %s, new name: %s, errno=0x%04X", c.oldName,
                 c.share->szName, TLIBCErrGet());
    if (TARVAFPUtilTimeMachineSet(c.oldName, c.share->szName) != 0)
        TARV_LOG(LOG_ERR, "Failed to rename time machine share: old: %s, new name: %s, errno=0x%04X", c.oldName,
                 c.share->szName, TLIBCErrGet());
}

// A media index follows a share that moves to another volume.
void MediaIndexFollows(const TARVSHARE *old, const TARVSHARE *share)
{
    char oldRoot[kRootBytes], newRoot[kRootBytes];
    if (VolumeRoots(old->szPath, share->szPath, oldRoot, newRoot) && strcmp(oldRoot, newRoot) != 0)
        TARVIndexIndexAdd(share->szPath, nullptr, 3);
}

}  // namespace

void AddStoreStep(Change &c, StepList &steps) { steps.Add("store the record", [&c] { return Store(c); }); }

void AddSettingsSteps(Change &c, StepList &steps)
{
    steps.Add("write smb.conf for the access map",
              [&c] { return !c.recorded || !MapReadsConf(c) || c.batch->FlushLocked(c.db) == 0; });
    steps.Add("follow the change in the settings", [&c] {
        SideSettings(c);
        return true;
    });
}

void AfterSuccess(Change &c)
{
    tarv::ErrorKeep keep;
    const TARVSHARE *old = c.hook->pOldShare;
    TARVSHARE *share = c.share;
    const bool aclOn = HasBit(share, TARV_SHARE_STATUS_EDIT_ACL) && !HasBit(old, TARV_SHARE_STATUS_EDIT_ACL);
    // The programs started below may read smb.conf.
    const bool programs = aclOn || (!c.Creating() && TLIBCConfDefaultIsYes("support_s2s") == 1);
    if (c.batch != nullptr && programs && c.batch->Flush() != 0)
        TARV_LOG(LOG_ERR, "Failed to write smb.conf before share %s is handed on" TLIBC_ERR_FMT, share->szName,
                 TLIBC_ERR_ARGS);
    if (!c.Creating() && TARVBackupS2SWatchedShareUpdate(old, share) != 0)
        TARV_LOG(LOG_ERR, "Failed to update S2S watched share. remove share:[%s], add share:[%s]", old->szName,
                 share->szName);
    if (HasBit(share, TARV_SHARE_STATUS_FILEINDEX) && !IsLockedEncrypted(share)) {
        if (!HasBit(old, TARV_SHARE_STATUS_FILEINDEX))
            TARVShareFindexSet(1, share->szName);
        else
            TARVIndexFindexNotify(share->szName, 0);
    }
    if (aclOn)
        TLIBCExec("/usr/tarv/bin/tarvacltool", "-set-share-default-perm", share->szPath, nullptr, nullptr);
    if (!c.Creating() && HasBit(share, TARV_SHARE_STATUS_MEDIAINDEX) && strcmp(old->szPath, share->szPath) != 0)
        MediaIndexFollows(old, share);
}

}  // namespace tarv::share::set
