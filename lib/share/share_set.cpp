#include <dirent.h>
#include <ftw.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "common/error_keep.h"
#include "common/guard.h"
#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/afputil.h"
#include "tarv/backup.h"
#include "tarv/conf.h"
#include "tarv/copy.h"
#include "tarv/ea.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/fs.h"
#include "tarv/index.h"
#include "tarv/lock.h"
#include "tarv/nfs.h"
#include "tarv/platform.h"
#include "tarv/plugin.h"
#include "tarv/proc.h"
#include "tarv/service.h"
#include "tarv/service_link.h"
#include "tarv/share.h"
#include "tarv/unicode.h"
#include "tarv/usbcopy.h"
#include "tarv/volume.h"

namespace {

constexpr int kNameBytes = 492;
constexpr int kRootBytes = 64;
constexpr uint32_t kEncryptBits = TARV_SHARE_STATUS_LOCKED | TARV_SHARE_STATUS_ENCRYPTED;

struct ShareDeleter {
    void operator()(TARVSHARE *s) const { TARVShareFree(s); }
};
using ShareOwner = std::unique_ptr<TARVSHARE, ShareDeleter>;

bool HasBit(const TARVSHARE *s, uint32_t bit) { return s != nullptr && (s->status & bit) != 0; }

bool IsLockedEncrypted(const TARVSHARE *s) { return s != nullptr && (s->status & kEncryptBits) == kEncryptBits; }

bool HasPath(const TARVSHARE *s) { return s->szPath != nullptr && s->szPath[0] != '\0'; }

// Names the share database refuses, and names that would turn paths built from them into
// other folders.
bool IsRefusedName(const char *name)
{
    for (const char *reserved : {"global", "home", "printers"}) {
        if (strcasecmp(name, reserved) == 0)
            return true;
    }
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// A share folder the call may create, move into or remove: absolute and plain (no empty,
// "." or ".." component, no trailing "/"), on a volume and below its root (a USB or eSATA
// share may be the whole partition), with no symbolic link among its existing components.
bool IsPlainSharePath(const char *path)
{
    if (path == nullptr || path[0] != '/')
        return false;
    const std::string p(path);
    if (p.back() == '/')
        return false;
    for (size_t at = 1; at <= p.size();) {
        const size_t end = std::min(p.find('/', at), p.size());
        const std::string part = p.substr(at, end - at);
        if (part.empty() || part == "." || part == "..")
            return false;
        at = end + 1;
    }
    VOLUME_PATH_INFO info{};
    if (TARVVolumePathParse(path, &info) != 0)
        return false;
    const size_t rootLen = strlen(info.szRootPath);
    const bool whole = p.size() == rootLen;
    if (p.compare(0, rootLen, info.szRootPath) != 0 || (!whole && p[rootLen] != '/'))
        return false;
    if (whole && info.kind != VOLUME_KIND_USB && info.kind != VOLUME_KIND_SATA)
        return false;
    for (size_t end = p.find('/', 1);; end = p.find('/', end + 1)) {
        const std::string prefix = p.substr(0, end);
        struct stat st{};
        if (lstat(prefix.c_str(), &st) != 0)
            return errno == ENOENT || errno == ENOTDIR;
        if (S_ISLNK(st.st_mode))
            return false;
        if (end == std::string::npos)
            return true;
    }
}

// Whether one path is the other or lies inside it.
bool PathsNest(const std::string &a, const std::string &b)
{
    const auto inside = [](const std::string &outer, const std::string &inner) {
        return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
    };
    return a == b || inside(a, b) || inside(b, a);
}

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

// The settings that name the share by its old name, once the change is stored and
// smb.conf rewritten. Each failure is only logged.
void FollowRename(const char *oldName, const char *storedOldName, const TARVSHARE *share)
{
    CopyDestinationFollows("sdcopy", "sdcopyfolder", 2, oldName, share, "Failed to get SDCopy destination folder");
    CopyDestinationFollows("usbcopy", "usbcopyfolder", 1, oldName, share, "Failed to get USBCopy destination folder");

    char ftpRoot[kNameBytes] = "";
    const int got = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "ftpanonymousroot", ftpRoot, sizeof ftpRoot, 0);
    if (got < 0)
        TARV_LOG(LOG_ERR, "TLIBCFileGetKeyValue failed!! tarverr=[0x%04X]", TLIBCErrGet());
    else if (got > 0 && strcasecmp(ftpRoot, oldName) == 0 &&
             TLIBCFileSetKeyValue(TLIB_INFO_CONF, "ftpanonymousroot", share->szName, TLIB_INFO_LINE_FORMAT) < 0)
        TARV_LOG(LOG_ERR, "TLIBCFileGetKeyValue failed!! tarverr=[0x%04X]", TLIBCErrGet());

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

    if (TARVServiceShareUpdate(oldName, share->szName, share->szPath) != 0)
        TARV_LOG(LOG_ERR, "Failed to update service linke from %s to %s.", oldName, share->szName);
}

// An encryption request on the given record, which the action uses instead of reading
// the share (the share lock is held).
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
    return EncryptionRequest(share, request) &&
           TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_LOCK, &request) == 0;
}

// One create or change, in the order the settings that depend on the share must follow
// it. Every check comes before the first change; a failure up to the rewrite of smb.conf
// puts the share back as it was.
class ShareChange {
public:
    ShareChange(const char *oldName, TARVSHARE *share, TARVCOPYOPT *copyOpt, tarv::share::ChangeBatch *batch)
        : oldName_(oldName), share_(share), copyOpt_(copyOpt), batch_(batch)
    {
    }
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
            if (result != 0) {
                Rollback();
                if (recorded_)
                    batch_->Unrecord();
            }
            Unlock();
            if (result == 0)
                AfterSuccess();
        }
        return Finish(result);
    }

private:
    bool Creating() const { return oldName_ == nullptr; }

    // Everything before the share lock: the arguments, the old record, the paths, the
    // index and the hook scripts run before the change.
    bool Prepare()
    {
        if (share_ == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return false;
        }
        if (!BlTLIBIsShareName(share_->szName) || IsRefusedName(share_->szName)) {
            TARV_LOG(LOG_ERR, "Bad BlTLIBIsShareName with %s", share_->szName != nullptr ? share_->szName : "");
            TLIBC_ERR_SET(TLIB_ERR_SHARE_NAME);
            return false;
        }
        if (!Creating()) {
            TARVSHARE *old = nullptr;
            const int got = tarv::share::ShareGetIn(batch_, oldName_, &old);
            old_.reset(old);
            if (got != 0)
                return false;
            oldRecordName_ = old_->szName;
        }
        if (!PathsAllowed())
            return false;
        if (!Creating() && (!ShareVolumeWritableCheck(share_->szPath) || !ShareVolumeWritableCheck(old_->szPath)))
            return false;
        if (!IndexBefore())
            return false;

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
        // The scripts read smb.conf as the changes before this one left it.
        if (!HooksSeeChanges())
            return false;
        if (ShareSetPluginRun(TARV_PLUGIN_ACTION_PRE, hook_) != 0)
            TARV_LOG(LOG_ERR, "Fail to execute share plugin (PRE)");
        return true;
    }

    // Within a batch, smb.conf written before hook scripts run.
    bool HooksSeeChanges()
    {
        if (batch_ == nullptr || hook_->plugin.pScripts == nullptr || hook_->plugin.pScripts->nItem == 0)
            return true;
        return batch_->Flush() == 0;
    }

    // Whether the access map reads the share's section of smb.conf: for a share without a
    // path, on a USB or eSATA volume, or of an external reserved name.
    bool MapReadsConf() const
    {
        const char *path = share_->szPath;
        const bool external = path != nullptr && (strncmp(path, "/volumeUSB", 10) == 0 ||
                                                  strncmp(path, "/volumeSATA", 11) == 0);
        return path == nullptr || external || ShareMapIsExternalName(oldName_, nullptr) == 1;
    }

    // A new folder, or a folder that moves: a plain path on a volume (0x9A00); a move's
    // target must be free or an empty folder (0xA300) and apart from the old one (0x0D00).
    bool PathsAllowed()
    {
        if (!HasPath(share_))
            return true;  // the store refuses it under the lock
        const bool moves = !Creating() && HasPath(old_.get()) && strcmp(old_->szPath, share_->szPath) != 0;
        if (!Creating() && !moves)
            return true;
        if (!IsPlainSharePath(share_->szPath)) {
            TARV_LOG(LOG_ERR, "Illegal share path [%s]", share_->szPath);
            TLIBC_ERR_SET(TLIB_ERR_SHARE_PATH);
            return false;
        }
        if (!moves)
            return true;
        if (PathsNest(old_->szPath, share_->szPath)) {
            TARV_LOG(LOG_ERR, "Illegal path old:[%s], new:[%s]", old_->szPath, share_->szPath);
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return false;
        }
        struct stat st{};
        if (lstat(share_->szPath, &st) == 0) {
            if (!S_ISDIR(st.st_mode) || !IsEmptyFolder(share_->szPath)) {
                TARV_LOG(LOG_ERR, "The target [%s] of share %s exists", share_->szPath, oldName_);
                TLIBC_ERR_SET(TLIB_ERR_TARGET_EXISTS);
                return false;
            }
            targetFolderMode_ = st.st_mode & 07777;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            TLIBC_ERR_SET(TLIB_ERR_SHARE_PATH);
            return false;
        }
        return true;
    }

    static bool IsEmptyFolder(const char *path)
    {
        tarv::DirPtr dir(opendir(path));
        if (!dir)
            return false;
        while (const dirent *e = readdir(dir.get())) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                return false;
        }
        return true;
    }

    // A plain share that becomes encrypted: mounted, or locked once its data is encrypted.
    bool IsEncryption(const TARVSHARE *old) const
    {
        return old != nullptr && (old->status & kEncryptBits) == 0 && HasBit(share_, TARV_SHARE_STATUS_ENCRYPTED);
    }

    // A mounted encrypted share that becomes a plain one. Without bit 0x2 the bits 0x1 and
    // 0x4 mean nothing, and a record that kept one would not be decrypted.
    bool IsDecryption(const TARVSHARE *old) const
    {
        return old != nullptr && (old->status & kEncryptBits) == TARV_SHARE_STATUS_ENCRYPTED &&
               !HasBit(share_, TARV_SHARE_STATUS_ENCRYPTED);
    }

    // An encrypted share that moves and stays encrypted: it moves locked, as its
    // encryption folder.
    bool IsEncryptedMove(const TARVSHARE *old) const
    {
        return HasBit(old, TARV_SHARE_STATUS_ENCRYPTED) && HasBit(share_, TARV_SHARE_STATUS_ENCRYPTED) &&
               HasPath(old) && HasPath(share_) && strcmp(old->szPath, share_->szPath) != 0;
    }

    // The file index: enough space to turn it on, and the old index off or told of the change.
    bool IndexBefore()
    {
        const TARVSHARE *old = old_.get();
        const bool indexOn = HasBit(share_, TARV_SHARE_STATUS_FILEINDEX);
        if (indexOn && !HasBit(old, TARV_SHARE_STATUS_FILEINDEX)) {
            const int enough = TARVIndexFindexIsSpaceEnough(share_->szPath);
            if (enough < 0)
                return false;
            if (enough == 0) {
                TLIBC_ERR_SET(TLIB_ERR_WRITE);
                return false;
            }
        }
        if (HasBit(old, TARV_SHARE_STATUS_FILEINDEX)) {
            if (!indexOn) {
                TARVShareFindexSet(2, oldName_);
                indexTurnedOff_ = true;
            } else if (!IsLockedEncrypted(old)) {
                TARVIndexFindexNotify(oldName_, 1);
                indexNotified_ = true;
            }
        }
        return true;
    }

    // The work under the share lock, up to the settings that follow the stored change.
    bool Locked()
    {
        if (TLIBCFileLock(TLIB_LOCK_SMB | LOCK_EX | LOCK_NB, 5) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_LOCK);
            return false;
        }
        locked_ = true;
        db_ = batch_ != nullptr ? batch_->Acquire() : TARVShareDBOpenDefault();
        if (db_ == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return false;
        }
        if (!NamesAllowed())
            return false;
        share_->status |= TARVShareDefaultStatusGet(share_->szName);
        return Creating() ? Create() : Change();
    }

    // The new name must be free unless it is the old one in another case; the old one
    // must be stored.
    bool NamesAllowed()
    {
        char upperNew[kNameBytes];
        if (UpperName(share_->szName, upperNew) != 1)
            return false;
        const bool newExists = NameExists(db_, upperNew);
        if (Creating()) {
            if (newExists) {
                TLIBC_ERR_SET(TLIB_ERR_SHARE_EXISTS);
                return false;
            }
            return true;
        }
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

    bool Create()
    {
        const char *path = share_->szPath;
        {
            TARVSHARE *found = nullptr;
            tarv::ErrorKeep keep;
            const int got = TARVShareDBGet(db_, share_->szName, &found);
            TARVShareFree(found);
            if (got == 0) {
                keep.Dismiss();
                TARV_LOG(LOG_ERR, "Share named %s exised", share_->szName);
                TLIBC_ERR_SET(TLIB_ERR_SHARE_EXISTS);
                return false;
            }
        }
        if (!HasPath(share_)) {
            TARV_LOG(LOG_ERR, "There is no path configuration in share %s", share_->szName);
            TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
            return false;
        }
        // A read-only volume is accepted for a folder that is already there.
        const bool writable = ShareVolumeWritableCheck(path) == 1;
        if (!writable && TLIBCErrGet() != TLIB_ERR_READ_ONLY)
            return false;
        const int state = TARVShareCheckFolderState(path);
        if (state < 0)
            return false;
        if (state == 0) {
            if (!writable)
                return false;
            TLIBCExec("/bin/rm", "-f", path, nullptr, nullptr);
            if (mkdir(path, 0777) != 0) {
                TARV_LOG(LOG_ERR, "Failed to mkdir , path=%s\n", path);
                TLIBC_ERR_SET(TLIB_ERR_WRITE);
                return false;
            }
            madeFolder_ = true;
        }
        if (writable && TARVPlatformGet()->shareFolderCall(path, -1, 2) <= 0)
            chmod(path, 0777);
        if (writable && HasBit(share_, TARV_SHARE_STATUS_ENCRYPTED) && !MakeEncryptionFolder())
            return false;
        if (TARVShareDBSet(db_, nullptr, share_) != 0)
            return false;
        storedNew_ = true;
        if (TARVShareDBDump(db_) != 0)
            return false;
        if (TARVShareMapSet(share_->szName, share_, nullptr) != 0)
            TARV_LOG(LOG_ERR, "Failed to set share right map: [%s], errno=0x%04X", share_->szName, TLIBCErrGet());
        return true;
    }

    // The lower folder of a new encrypted share, where its data will be kept encrypted.
    bool MakeEncryptionFolder()
    {
        if (ShareWriteBioCheckAndSet(share_->szPath) != 0)
            TARV_LOG(LOG_ERR, "Failed to Check and Set write bio of share[%s]", share_->szName);
        std::string folder;
        if (!EncryptionFolderGet(share_, folder)) {
            TARV_LOG(LOG_ERR, "get encpath [%s] failed.", share_->szName);
            return false;
        }
        const int state = TARVShareCheckFolderState(folder.c_str());
        if (state < 0)
            return false;
        if (state == 0) {
            TLIBCExec("/bin/rm", "-Rf", folder.c_str(), nullptr, nullptr);
            if (mkdir(folder.c_str(), 0777) != 0) {
                TARV_LOG(LOG_ERR, "Failed to mkdir , path=%s\n", folder.c_str());
                TLIBC_ERR_SET(TLIB_ERR_WRITE);
                return false;
            }
            madeEncFolder_ = folder;
        }
        chmod(folder.c_str(), 0777);
        return true;
    }

    bool Change()
    {
        TARVSHARE *stored = nullptr;
        const int got = TARVShareDBGet(db_, oldName_, &stored);
        stored_.reset(stored);
        if (got != 0) {
            TARV_LOG(LOG_ERR, "Failed to get share naming %s", oldName_);
            return false;
        }
        const char *noPath = !HasPath(stored_.get()) ? oldName_ : !HasPath(share_) ? share_->szName : nullptr;
        if (noPath != nullptr) {
            TARV_LOG(LOG_ERR, "There is no path configuration in share %s", noPath);
            TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
            return false;
        }
        oldPath_ = stored_->szPath;
        newPath_ = share_->szPath;

        bool hasMount = false;
        if (!HasBit(stored_.get(), TARV_SHARE_STATUS_ENCRYPTED)) {
            const int mount = TARVFSHasMountPoint(oldPath_.c_str());
            if (mount < 0)
                TARV_LOG(LOG_ERR, "Fail to check TARVFSHasMountPoint(%s)" TLIBC_ERR_FMT, oldPath_.c_str(),
                         TLIBC_ERR_ARGS);
            hasMount = mount == 1;
        }
        storedStatus_ = stored_->status;
        if (!HasBit(share_, TARV_SHARE_STATUS_ENCRYPTED))
            share_->status &= ~static_cast<uint32_t>(TARV_SHARE_STATUS_LOCKED | TARV_SHARE_STATUS_AUTODECRYPT);
        if (IsLockedEncrypted(stored_.get()) && !HasBit(share_, TARV_SHARE_STATUS_ENCRYPTED) && !MountForDecryption())
            return false;
        decrypt_ = IsDecryption(stored_.get());
        const bool encryptedMove = IsEncryptedMove(stored_.get());
        if (IsEncryption(stored_.get())) {
            lockAfter_ = HasBit(share_, TARV_SHARE_STATUS_LOCKED);
            if (!StartEncryption(hasMount))
                return false;
        } else if (HasBit(share_, TARV_SHARE_STATUS_ENCRYPTED)) {
            share_->lenEncKey = stored_->lenEncKey;
        }

        if (encryptedMove) {
            if (!LockForMove() || !MoveEncryptionFolder())
                return false;
        } else if ((oldPath_ != newPath_ || decrypt_) && !PlaceData(hasMount)) {
            return false;
        }

        if (sameVolume_) {
            if (rename(oldPath_.c_str(), newPath_.c_str()) != 0) {
                TLIBC_ERR_SET(errno == EROFS ? TLIB_ERR_READ_ONLY : TLIB_ERR_RENAME);
                TARV_LOG(LOG_ERR, "Failed to rename[%s]->[%s], errno=%m", oldPath_.c_str(), newPath_.c_str());
                return false;
            }
            renamed_ = true;
            if (TARVEARename(oldPath_.c_str(), newPath_.c_str(), -1, nullptr) != 0)
                TARV_LOG(LOG_ERR, "Failed to rename the metadata of [%s] to [%s]", oldPath_.c_str(), newPath_.c_str());
        }
        // Within a batch the rewrite of smb.conf waits until something could read it.
        std::string before;
        const bool deferDump = batch_ != nullptr && batch_->Before(oldName_, &before) == 0;
        if (TARVShareDBSet(db_, oldName_, share_) != 0)
            return false;
        storedNew_ = true;
        recorded_ = deferDump && batch_->Stored(oldName_, before, share_) == 0;
        if (!recorded_ && TARVShareDBDump(db_) != 0)
            return false;
        // The staged data replaces the old folder last, so that every failure before it
        // still finds the old folder whole.
        if (encrypting_ && !HasBit(share_, TARV_SHARE_STATUS_AUTODECRYPT) &&
            EncryptionActionWithKey(TARV_SHARE_ENC_ACTION_KEY_WRAP, share_) != 0) {
            TARV_LOG(LOG_ERR, "Key re-encrypt failed.");
            return false;
        }
        if (lockAfter_ && !Relock(share_))
            return false;
        if (decrypt_ && !RemoveEncryptedData())
            return false;
        // The key file is named after the share: it follows a rename, moved or not.
        if ((!encFolderFrom_.empty() || KeyFollowsRename()) && !RenameKey())
            return false;
        if (encFolderCopied_ && SHAREIRemoveDir(encFolderFrom_.c_str(), 0) < 0)
            TARV_LOG(LOG_ERR, "Failed to remove the dir which path=%s and type = [0]", encFolderFrom_.c_str());
        if (mountAfterMove_ && !MountAfterMove())
            return false;
        if (moved_ && !encrypting_) {
            intoPlaceTried_ = !decrypt_;
            if (TARVShareMove(oldPath_.c_str(), newPath_.c_str(), TARV_SHARE_MOVE_FROM_TMP, nullptr) != 0) {
                TARV_LOG(LOG_ERR, "Failed to Move tmp data to new share: old path: %s, new path: %s", oldPath_.c_str(),
                         newPath_.c_str());
                return false;
            }
        }
        if (recorded_ && MapReadsConf() && batch_->FlushLocked(db_) != 0)
            return false;
        SideSettings();
        return true;
    }

    // A plain share that becomes encrypted: its names must fit, the share is blocked, its
    // folder renamed aside and the encrypted share mounted at the path, for the data to be
    // copied into it.
    bool StartEncryption(bool hasMount)
    {
        if (ShareWriteBioCheckAndSet(newPath_.c_str()) != 0)
            TARV_LOG(LOG_ERR, "Failed to Check and Set write bio of share[%s]", share_->szName);
        // An earlier long name must not stop this walk; links are not followed out of the share.
        TLIBCErrSetCode(0);
        if (nftw(oldPath_.c_str(), ShareEncryptNameLengthCheck, 20, FTW_ACTIONRETVAL | FTW_PHYS) == -1) {
            TARV_LOG(LOG_ERR, "nftw failed");
            TLIBC_ERR_SET(TLIB_ERR_VOLUME_PATH);
            return false;
        }
        if (TLIBCErrGet() == TLIB_ERR_NAME_TOO_LONG)
            return false;
        if (hasMount) {
            TARV_LOG(LOG_ERR, "A mount point lies below [%s]", oldPath_.c_str());
            TLIBC_ERR_SET(TLIB_ERR_SHARE_PATH);
            return false;
        }
        std::string encFolder;
        if (!EncryptionFolderGet(share_, encFolder)) {
            TARV_LOG(LOG_ERR, "get encpath [%s] failed.", share_->szName);
            return false;
        }
        const int encState = TARVShareCheckFolderState(encFolder.c_str());
        if (encState < 0)
            return false;

        stored_->status |= kEncryptBits;
        blocked_ = true;
        if (ShareSetForbidden(db_, stored_.get(), oldName_) != 0)
            return false;
        const std::string backup = oldPath_ + "_bkp" + std::to_string(static_cast<long>(time(nullptr)));
        if (rename(oldPath_.c_str(), backup.c_str()) != 0) {
            TLIBC_ERR_SET(errno == EROFS ? TLIB_ERR_READ_ONLY : TLIB_ERR_RENAME);
            TARV_LOG(LOG_ERR, "Failed to rename[%s]->[%s], errno=%m", oldPath_.c_str(), backup.c_str());
            return false;
        }
        backupOf_ = oldPath_;
        oldPath_ = backup;
        if (TARVEARename(backupOf_.c_str(), backup.c_str(), -1, nullptr) != 0)
            return false;

        share_->status |= TARV_SHARE_STATUS_LOCKED;
        if (encState == 0)
            madeEncFolder_ = encFolder;
        const bool pathWasThere = TARVShareCheckFolderState(newPath_.c_str()) == 1;
        if (EncryptionActionWithKey(TARV_SHARE_ENC_ACTION_MOUNT, share_) != 0) {
            TARV_LOG(LOG_ERR, "decrypt share [%s] failed.", share_->szName);
            mountFolderMade_ = !pathWasThere;
            return false;
        }
        mountFolderMade_ = !pathWasThere;
        mounted_ = true;
        encrypting_ = true;
        return true;
    }

    // The encryption folder of a locked share moves with it, before the record is stored;
    // the share folder itself, when the lock left one, is renamed with it.
    bool MoveEncryptionFolder()
    {
        std::string from, to;
        if (!EncryptionFolderGet(stored_.get(), from)) {
            TARV_LOG(LOG_ERR, "get encpath [%s] failed.", stored_->szName);
            return false;
        }
        if (!EncryptionFolderGet(share_, to)) {
            TARV_LOG(LOG_ERR, "get encpath [%s] failed.", share_->szName);
            return false;
        }
        char oldRoot[kRootBytes], newRoot[kRootBytes];
        if (TARVShareNamePathGet(oldPath_.c_str(), oldRoot, sizeof oldRoot) != 0 ||
            TARVShareNamePathGet(newPath_.c_str(), newRoot, sizeof newRoot) != 0) {
            TARV_LOG(LOG_ERR, "Illegal path old:[%s], new:[%s]", oldPath_.c_str(), newPath_.c_str());
            return false;
        }
        if (strcmp(oldRoot, newRoot) != 0) {
            // Copied to the other volume; the old folder goes once the move is stored.
            if (TARVShareMove(from.c_str(), to.c_str(), TARV_SHARE_MOVE_THROUGH_TMP, copyOpt_) != 0) {
                TARV_LOG(LOG_ERR, "Failed to move data: old path: %s, new path: %s", from.c_str(), to.c_str());
                if (TARVShareCheckFolderState(to.c_str()) == 1)
                    SHAREIRemoveDir(to.c_str(), 0);
                return false;
            }
            encFolderCopied_ = true;
        } else if (rename(from.c_str(), to.c_str()) != 0) {
            TLIBC_ERR_SET(errno == EROFS ? TLIB_ERR_READ_ONLY : TLIB_ERR_RENAME);
            TARV_LOG(LOG_ERR, "Failed to move data: old path: %s, new path: %s", from.c_str(), to.c_str());
            return false;
        } else {
            sameVolume_ = TARVShareCheckFolderState(oldPath_.c_str()) == 1;
        }
        encFolderFrom_ = from;
        encFolderTo_ = to;
        return true;
    }

    // An encrypted share moves locked. A mounted one is blocked and unmounted first; it is
    // mounted again at its new place only when its key file holds its key (bit 0x4): the
    // key file of any other share holds only a check of the key, which mounts nothing.
    bool LockForMove()
    {
        if (ShareWriteBioCheckAndSet(newPath_.c_str()) != 0)
            TARV_LOG(LOG_ERR, "Failed to Check and Set write bio of share[%s]", share_->szName);
        const bool wantsMount = !HasBit(share_, TARV_SHARE_STATUS_LOCKED);
        share_->status |= TARV_SHARE_STATUS_LOCKED;
        mountAfterMove_ = wantsMount && HasBit(stored_.get(), TARV_SHARE_STATUS_AUTODECRYPT);
        if (mountAfterMove_) {
            TARVSHAREENCINFO request;
            if (!EncryptionRequest(stored_.get(), request))
                return false;
            request.keySource = TARV_SHARE_ENC_KEYSRC_READ;
            const int verified = KeyVerify(&request);
            explicit_bzero(request.szPassphrase, sizeof request.szPassphrase);
            if (verified != 0) {
                TARV_LOG(LOG_ERR, "The key of share %s cannot be read to mount it again", stored_->szName);
                return false;
            }
        }
        if (IsLockedEncrypted(stored_.get()))
            return true;
        blocked_ = true;
        if (ShareSetForbidden(db_, stored_.get(), oldName_) != 0)
            return false;
        if (!LockShare(stored_.get()))
            return false;
        unmounted_ = true;
        if (TARVShareDBSet(db_, oldName_, stored_.get()) != 0)
            return false;
        return true;
    }

    // A locked share is made plain through its mount, which needs the key its key file holds
    // only when it mounts by itself (bit 0x4).
    bool MountForDecryption()
    {
        if (!HasBit(stored_.get(), TARV_SHARE_STATUS_AUTODECRYPT)) {
            TARV_LOG(LOG_ERR, "Share %s is locked and its key is not stored: it must be mounted to be made plain",
                     stored_->szName);
            TLIBC_ERR_SET(TLIB_ERR_ENC_KEY_MISSING);
            return false;
        }
        if (EncryptionActionWithKey(TARV_SHARE_ENC_ACTION_MOUNT, stored_.get()) != 0) {
            TARV_LOG(LOG_ERR, "decrypt share [%s] failed.", stored_->szName);
            return false;
        }
        mountedForDecryption_ = true;
        return true;
    }

    // A share locked again once it is stored mounted, and stored so.
    bool Relock(TARVSHARE *share)
    {
        if (!LockShare(share))
            return false;
        return TARVShareDBSet(db_, share->szName, share) == 0 && TARVShareDBDump(db_) == 0;
    }

    // After the move is stored; a share that does not mount stays locked at its new place.
    bool MountAfterMove()
    {
        moveKept_ = true;
        if (EncryptionActionWithKey(TARV_SHARE_ENC_ACTION_MOUNT, share_) != 0) {
            TARV_LOG(LOG_ERR, "decrypt share [%s] failed.", share_->szName);
            return false;
        }
        if (TARVShareDBSet(db_, share_->szName, share_) == 0 && TARVShareDBDump(db_) == 0)
            return true;
        // Its data must not be readable while it is stored as locked.
        tarv::ErrorKeep keep;
        if (!LockShare(share_))
            TARV_LOG(LOG_ERR, "Share %s is mounted while it is stored as locked", share_->szName);
        return false;
    }

    bool KeyFollowsRename() const
    {
        // As stored before this call: an encryption blocks the record with the bits 0x3.
        return (storedStatus_ & TARV_SHARE_STATUS_ENCRYPTED) != 0 && HasBit(share_, TARV_SHARE_STATUS_ENCRYPTED) &&
               strcmp(stored_->szName, share_->szName) != 0;
    }

    bool RenameKey()
    {
        TARVSHAREENCINFO request;
        if (!EncryptionRequest(share_, request))
            return false;
        request.pShare = stored_.get();
        if (TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_KEY_RENAME, &request) != 0) {
            TARV_LOG(LOG_ERR, "Failed to rename encrypted key [%s] -> [%s].", stored_->szName, share_->szName);
            return false;
        }
        return true;
    }

    // After a decryption the plain copy is staged: the encrypted data and its key go, and
    // from then on the share cannot become encrypted again.
    bool RemoveEncryptedData()
    {
        stored_->status &= ~static_cast<uint32_t>(TARV_SHARE_STATUS_LOCKED);
        // The key and its backup are named after the share as it was stored.
        TARVSHAREENCINFO request;
        if (!EncryptionRequest(stored_.get(), request))
            return false;
        if (TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_DECRYPT_CLEAN, &request) != 0) {
            TARV_LOG(LOG_ERR, "Delete old data failed.");
            return false;
        }
        decrypted_ = true;
        // The removal leaves the encrypted data at the old path; the plain copy goes elsewhere.
        if (oldPath_ != newPath_ && TARVShareCheckFolderState(oldPath_.c_str()) == 1 &&
            SHAREIRemoveDir(oldPath_.c_str(), 0) < 0)
            TARV_LOG(LOG_ERR, "Failed to remove the dir which path=%s and type = [0]", oldPath_.c_str());
        return true;
    }

    // Undoes an encryption that failed before its data was only encrypted: unmounted, the
    // encryption folder this call made removed with its partial copy, the folder back.
    bool UndoEncryption()
    {
        if (mounted_) {
            if (!LockShare(share_)) {
                TARV_LOG(LOG_ERR, "Failed to unmount share %s: its folder %s stays aside", share_->szName,
                         oldPath_.c_str());
                return false;
            }
        }
        if (mountFolderMade_ && rmdir(newPath_.c_str()) != 0 && errno != ENOENT)
            TARV_LOG(LOG_ERR, "Failed to remove [%s], errno=%m", newPath_.c_str());
        if (!madeEncFolder_.empty() && SHAREIRemoveDir(madeEncFolder_.c_str(), 0) < 0)
            TARV_LOG(LOG_ERR, "Failed to remove the dir which path=%s and type = [0]", madeEncFolder_.c_str());
        madeEncFolder_.clear();
        if (!backupOf_.empty()) {
            if (rename(oldPath_.c_str(), backupOf_.c_str()) != 0) {
                TARV_LOG(LOG_ERR, "Failed to rename[%s]->[%s], errno=%m", oldPath_.c_str(), backupOf_.c_str());
                return false;
            }
            TARVEARename(oldPath_.c_str(), backupOf_.c_str(), -1, nullptr);
        }
        stored_->status = storedStatus_;
        return true;
    }

    // A folder that moves: a rename on the same volume, else a blocked copy through the
    // staging folder of the new volume.
    bool PlaceData(bool hasMount)
    {
        if (hasMount) {
            TARV_LOG(LOG_ERR, "A mount point lies below [%s]", oldPath_.c_str());
            TLIBC_ERR_SET(TLIB_ERR_SHARE_PATH);
            return false;
        }
        if (ShareWriteBioCheckAndSet(newPath_.c_str()) != 0)
            TARV_LOG(LOG_ERR, "Failed to Check and Set write bio of share[%s]", share_->szName);
        char oldRoot[kRootBytes], newRoot[kRootBytes];
        if (TARVShareNamePathGet(oldPath_.c_str(), oldRoot, sizeof oldRoot) != 0 ||
            TARVShareNamePathGet(newPath_.c_str(), newRoot, sizeof newRoot) != 0) {
            TARV_LOG(LOG_ERR, "Illegal path old:[%s], new:[%s]", oldPath_.c_str(), newPath_.c_str());
            return false;
        }
        if (encrypting_) {
            // Straight into the mounted share; from then on the data lives only encrypted.
            if (TARVShareMove(oldPath_.c_str(), newPath_.c_str(), TARV_SHARE_MOVE_DIRECT, copyOpt_) != 0) {
                TARV_LOG(LOG_ERR, "Failed to Copy share's data: step=0x%X, oldpath=%s, newpath=%s",
                         TARV_SHARE_MOVE_DIRECT, oldPath_.c_str(), newPath_.c_str());
                return false;
            }
            dataEncrypted_ = true;
            moved_ = true;
            return true;
        }
        if (strcmp(oldRoot, newRoot) == 0 && !decrypt_) {
            sameVolume_ = true;
            return true;
        }
        blocked_ = true;
        if (ShareSetForbidden(db_, stored_.get(), oldName_) != 0)
            return false;
        staged_ = true;
        if (TARVShareMove(oldPath_.c_str(), newPath_.c_str(), TARV_SHARE_MOVE_TO_TMP, copyOpt_) != 0) {
            TARV_LOG(LOG_ERR, "Failed to Copy share's data: step=0x%X, oldpath=%s, newpath=%s", TARV_SHARE_MOVE_TO_TMP,
                     oldPath_.c_str(), newPath_.c_str());
            return false;
        }
        moved_ = true;
        return true;
    }

    // The settings that name the share, after smb.conf is rewritten: failures only log.
    void SideSettings()
    {
        tarv::ErrorKeep keep;
        // An encrypted share keeps its path; only its data went through the folder set aside.
        const std::string &from = backupOf_.empty() ? oldPath_ : backupOf_;
        if (TLIBCConfDefaultIsYes("supportNFS") && (moved_ || sameVolume_) && from != newPath_ &&
            TARVNFSRuleChangePath("/etc/exports", from.c_str(), newPath_.c_str()) != 0)
            TARV_LOG(LOG_ERR, "Failed to change path from %s to %s", from.c_str(), newPath_.c_str());
        FollowRename(oldName_, stored_->szName, share_);
        // A map that does not read smb.conf keeps no entry of the share: nothing to do.
        if ((batch_ == nullptr || MapReadsConf()) && TARVShareMapSet(oldName_, share_, nullptr) != 0)
            TARV_LOG(LOG_ERR, "Failed to set share right map: old name: %s, new name: %s, errno=0x%04X", oldName_,
                     share_->szName, TLIBCErrGet());
        if (TARVAFPUtilTimeMachineSet(oldName_, share_->szName) != 0)
            TARV_LOG(LOG_ERR, "Failed to rename time machine share: old: %s, new name: %s, errno=0x%04X", oldName_,
                     share_->szName, TLIBCErrGet());
    }

    // Puts the share back as it was before the call, under the lock, keeping the first
    // failure in the error record.
    void Rollback()
    {
        tarv::ErrorKeep keep;
        if (!locked_)
            return;
        if (decrypted_) {
            TARV_LOG(LOG_ERR, "Share %s is decrypted; its plain data stays staged for %s", share_->szName,
                     newPath_.c_str());
            return;
        }
        if (moveKept_) {
            TARV_LOG(LOG_ERR, "Share %s moved to %s and stays locked", share_->szName, newPath_.c_str());
            return;
        }
        if (Creating()) {
            if (storedNew_ && (!ReopenDb() || TARVShareDBDelete(db_, share_->szName) != 0))
                TARV_LOG(LOG_ERR, "Failed to remove the record of share %s", share_->szName);
            if (madeFolder_)
                rmdir(share_->szPath);
            if (!madeEncFolder_.empty())
                rmdir(madeEncFolder_.c_str());
            return;
        }
        if (intoPlaceTried_ && TARVShareCheckFolderState(oldPath_.c_str()) == 1 &&
            TARVShareCheckFolderState(newPath_.c_str()) == 1) {
            // The old folder is whole: what reached the new path is a copy.
            SHAREIRemoveDir(newPath_.c_str(), 0);
            if (targetFolderMode_ != 0 && mkdir(newPath_.c_str(), 0777) == 0)
                chmod(newPath_.c_str(), targetFolderMode_);
        }
        if (staged_)
            TARVShareMove(nullptr, newPath_.c_str(), TARV_SHARE_MOVE_TMP_CLEAN, nullptr);
        if (dataEncrypted_) {
            TARV_LOG(LOG_ERR, "Share %s is encrypted at %s and stays stored as encrypted", share_->szName,
                     newPath_.c_str());
            return;
        }
        // A share whose plain folder cannot be put back stays blocked and marked encrypted.
        if ((encrypting_ || !backupOf_.empty() || !madeEncFolder_.empty()) && !UndoEncryption())
            return;
        bool encFolderBack = true;
        if (encFolderCopied_) {
            SHAREIRemoveDir(encFolderTo_.c_str(), 0);
        } else if (!encFolderFrom_.empty() && rename(encFolderTo_.c_str(), encFolderFrom_.c_str()) != 0) {
            TARV_LOG(LOG_ERR, "Failed to rename[%s]->[%s], errno=%m", encFolderTo_.c_str(), encFolderFrom_.c_str());
            encFolderBack = false;
        }
        if (renamed_) {
            if (rename(newPath_.c_str(), oldPath_.c_str()) != 0)
                TARV_LOG(LOG_ERR, "Failed to rename[%s]->[%s], errno=%m", newPath_.c_str(), oldPath_.c_str());
            else
                TARVEARename(newPath_.c_str(), oldPath_.c_str(), -1, nullptr);
        }
        if (mountedForDecryption_) {
            if (!LockShare(stored_.get()))
                TARV_LOG(LOG_ERR, "Share %s stays mounted at %s", oldName_, oldPath_.c_str());
        }
        // A share unmounted for its move is mounted again where it was, when its key is
        // stored; otherwise it stays stored as locked.
        if (unmounted_ && (!encFolderBack || !HasBit(stored_.get(), TARV_SHARE_STATUS_AUTODECRYPT) ||
                           EncryptionActionWithKey(TARV_SHARE_ENC_ACTION_MOUNT, stored_.get()) != 0))
            TARV_LOG(LOG_ERR, "Share %s stays locked at %s", oldName_, oldPath_.c_str());
        if (blocked_ || storedNew_ || mountedForDecryption_) {
            if (!ReopenDb()) {
                TARV_LOG(LOG_ERR, "Failed to put share %s back%s", oldName_, blocked_ ? ": it stays blocked" : "");
                return;
            }
            stored_->status &= ~static_cast<uint32_t>(TARV_SHARE_STATUS_BLOCKED);
            const char *under = storedNew_ ? share_->szName : oldName_;
            if (TARVShareDBSet(db_, under, stored_.get()) != 0 || TARVShareDBDump(db_) != 0) {
                TARV_LOG(LOG_ERR, "Failed to put share %s back%s", oldName_,
                         blocked_ ? ": it stays blocked" : "");
            }
        }
        if (blocked_ && TLIBServiceFileSharingReload() != 0)
            TARV_LOG(LOG_ERR, "Failed to reload file sharing after share %s was put back", oldName_);
    }

    // A fresh handle for putting a record back: while the data was copied, a reader may
    // have rebuilt the cache from smb.conf under the handle this call holds.
    bool ReopenDb()
    {
        if (batch_ != nullptr) {
            db_ = batch_->Reopen();
            return db_ != nullptr;
        }
        TARVShareDBClose(db_);
        db_ = TARVShareDBOpenDefault();
        return db_ != nullptr;
    }

    void Unlock()
    {
        if (batch_ != nullptr && db_ != nullptr) {
            // The batch keeps the database open for the next change.
            batch_->Release();
            db_ = nullptr;
        }
        tarv::share::CloseAndUnlock(&db_, &locked_);
    }

    // Side settings of a stored change: their failures are only logged.
    void AfterSuccess()
    {
        tarv::ErrorKeep keep;
        const TARVSHARE *old = hook_->pOldShare;
        // The programs started below may read smb.conf.
        const bool programs = (HasBit(share_, TARV_SHARE_STATUS_EDIT_ACL) && !HasBit(old, TARV_SHARE_STATUS_EDIT_ACL)) ||
                              (!Creating() && TLIBCConfDefaultIsYes("support_s2s") == 1);
        if (batch_ != nullptr && programs && batch_->Flush() != 0)
            TARV_LOG(LOG_ERR, "Failed to write smb.conf before share %s is handed on" TLIBC_ERR_FMT, share_->szName,
                     TLIBC_ERR_ARGS);
        if (!Creating() && TARVBackupS2SWatchedShareUpdate(old, share_) != 0)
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
        if (!Creating() && HasBit(share_, TARV_SHARE_STATUS_MEDIAINDEX) && strcmp(old->szPath, share_->szPath) != 0) {
            char oldRoot[kRootBytes], newRoot[kRootBytes];
            if (TARVShareNamePathGet(old->szPath, oldRoot, sizeof oldRoot) != 0 ||
                TARVShareNamePathGet(share_->szPath, newRoot, sizeof newRoot) != 0)
                TARV_LOG(LOG_ERR, "Illegal path old:[%s], new:[%s]", old->szPath, share_->szPath);
            else if (strcmp(oldRoot, newRoot) != 0)
                TARVIndexIndexAdd(share_->szPath, nullptr, 3);
        }
    }

    // The hook scripts after the change, and the index undone when it failed.
    int Finish(int result)
    {
        tarv::ErrorKeep keep;
        if (hook_ != nullptr) {
            // smb.conf must show the change before the scripts hear of it.
            if (!HooksSeeChanges()) {
                keep.Dismiss();
                result = -1;
            }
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
        return result;
    }

    const char *oldName_;
    TARVSHARE *share_;
    TARVCOPYOPT *copyOpt_;
    tarv::share::ChangeBatch *batch_;
    bool recorded_ = false;  // the smb.conf rewrite of the stored change is left to the batch
    ShareOwner old_;     // as TARVShareGet read it before the lock, until the hook record takes it
    ShareOwner stored_;  // as stored when the lock was taken
    std::string oldRecordName_;
    std::string oldPath_, newPath_;
    TARVSHAREPLUGIN *hook_ = nullptr;
    TARVSHAREDB *db_ = nullptr;
    mode_t targetFolderMode_ = 0;  // an empty folder stood at the new path
    bool locked_ = false;
    bool indexTurnedOff_ = false;
    bool indexNotified_ = false;
    bool madeFolder_ = false;
    std::string madeEncFolder_;  // the encryption folder this call made
    std::string backupOf_;       // the folder renamed aside for an encryption
    uint32_t storedStatus_ = 0;  // of the stored record, before the call blocked it
    bool encrypting_ = false;    // the encrypted share is mounted for the copy
    bool mounted_ = false;
    bool mountFolderMade_ = false;
    bool dataEncrypted_ = false;  // the plain original is gone
    bool decrypt_ = false;
    bool encFolderCopied_ = false;  // to another volume, the old one still there
    bool unmounted_ = false;        // a mounted encrypted share, locked for its move
    bool mountAfterMove_ = false;
    bool moveKept_ = false;         // the move is stored: a failure keeps it
    bool lockAfter_ = false;        // a plain share stored as locked: encrypted, then locked
    bool mountedForDecryption_ = false;
    std::string encFolderFrom_, encFolderTo_;  // the encryption folder of a locked share that moved
    bool decrypted_ = false;  // the encrypted data and its key are gone
    bool sameVolume_ = false;
    bool renamed_ = false;
    bool blocked_ = false;
    bool staged_ = false;
    bool moved_ = false;
    bool intoPlaceTried_ = false;
    bool storedNew_ = false;
};

}  // namespace

int TARVShareSet(const char *szOldName, TARVSHARE *pShare, TARVCOPYOPT *pCopyOpt)
{
    return tarv::share::ShareSetIn(nullptr, szOldName, pShare, pCopyOpt);
}

namespace tarv::share {

int ShareSetIn(ChangeBatch *batch, const char *oldName, TARVSHARE *share, TARVCOPYOPT *copyOpt)
{
    return tarv::OrOutOfMemory(-1, [&] {
        ShareChange change(oldName, share, copyOpt, batch);
        return change.Run();
    });
}

}  // namespace tarv::share
