/*
 * Deletes a list of shares in one call and reports a code for each name. Records are read first
 * under the shared lock and shown to the PRE hooks; then, under the exclusive lock, each share's
 * folder and record go, and smb.conf is written from the database. Folders whose data is to be
 * erased are only parked until that write succeeds, so a failed write can put folders and records
 * back. The lock is released before the background removal and the POST hooks. An entry's code
 * steers the flow: only entries still at kNotDone are worked on.
 */
#include <sys/file.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/error_keep.h"
#include "common/guard.h"
#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/afputil.h"
#include "tarv/backup.h"
#include "tarv/conf.h"
#include "tarv/ea.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/fs.h"
#include "tarv/index.h"
#include "tarv/lock.h"
#include "tarv/mresult.h"
#include "tarv/nfs.h"
#include "tarv/plugin.h"
#include "tarv/proc.h"
#include "tarv/service.h"
#include "tarv/service_link.h"
#include "tarv/share.h"
#include "tarv/usbcopy.h"

namespace {

// Every entry starts with this code. Delete skips an entry holding any other code, and KeepAll
// puts the code back when smb.conf could not be written.
constexpr int kNotDone = 0x2A00;
constexpr int kDestBytes = 492;
constexpr int kRemoteMounts = 0x1a0;  // cifs, iso9660, udf
constexpr char kShareMap[] = "/usr/tarv/etc/share_right.map";
constexpr char kRemover[] = "/bin/rm";

// Called through a pointer so that tests can make the deletion of a record fail.
int (*g_deleteRecord)(TARVSHAREDB *, const char *) = TARVShareDBDelete;

// Placeholders are released through the same TARVShareFree as records read from the database.
struct ShareDeleter {
    void operator()(TARVSHARE *s) const { TARVShareFree(s); }
};
using ShareOwner = std::unique_ptr<TARVSHARE, ShareDeleter>;

// The record that names a share the database does not hold, so that the hook scripts
// still hear of it: the given name, every other string empty (the block's last byte).
TARVSHARE *Placeholder(const char *name)
{
    const size_t len = strlen(name);
    // The 2 extra bytes are the name's terminator and the shared empty string. For "abc" the block
    // is the struct plus 5 bytes: the name fills the first 4 and end points at the fifth, which
    // calloc left zero.
    const size_t total = sizeof(TARVSHARE) + len + 2;
    auto *share = static_cast<TARVSHARE *>(calloc(1, total));
    if (share == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    char *end = reinterpret_cast<char *>(share) + total - 1;
    char *text = end - len - 1;
    memcpy(text, name, len + 1);
    share->szName = text;
    share->szComment = share->szPath = share->szDenyList = share->szRWList = share->szROList = end;
    share->cbAlloc = share->cbUsed = static_cast<int32_t>(total);
    return share;
}

// Whether something is mounted inside the folder: below it, or at it too with withSelf.
// 1, 0, or -1 when the mount table cannot be read.
int MountInside(const char *path, bool withSelf)
{
    tarv::ListOwner mounts(TLIBCSzListAlloc(4096));
    if (mounts.p == nullptr || TARVFSPathEnum(nullptr, mounts.addr()) != 0)
        return -1;
    // Trailing slashes are dropped so that dir[len] below falls right after the folder's name:
    // "/volume1/foo/" is compared as the 12 characters of "/volume1/foo".
    size_t len = strlen(path);
    while (len > 1 && path[len - 1] == '/')
        --len;
    for (int i = 0; i < mounts.p->nItem; ++i) {
        const char *dir = TLIBCSzListGet(mounts.p, i);
        if (dir == nullptr || strncmp(dir, path, len) != 0)
            continue;
        // The character after the prefix keeps siblings apart: for "/volume1/foo", a mount at
        // "/volume1/foo/iso" counts, but one at "/volume1/foobar" has 'b' there and does not.
        if (dir[len] == '/' || (withSelf && dir[len] == '\0'))
            return 1;
    }
    return 0;
}

bool IsExternalPath(const char *path)
{
    // Only the start is compared, so a numbered volume such as "/volumeUSB1/share" matches too.
    return strncmp(path, "/volumeUSB", 10) == 0 || strncmp(path, "/volumeSATA", 11) == 0;
}

// One share of the call.
struct Item {
    ShareOwner share;      // the record read for it (NULL for a NULL or empty name)
    ShareOwner stored;     // the record as stored right before its deletion
    std::string parked;    // where its folder was parked
    bool deleted = false;  // its record went from the database
};

// One call of TARVShareDelete, meant for a single Run. It holds the lock, the database handle and
// the hook block as members, so that the destructor can release whatever an early end or an
// exception left behind.
class ShareDeletion {
public:
    ShareDeletion(const char *const *names, int count, int cleanData, TLIBMRESULT **ppResult)
        : names_(names), count_(count), cleanData_(cleanData == 1), ppResult_(ppResult)
    {
    }
    ~ShareDeletion()
    {
        if (locked_ || db_ != nullptr)
            Unlock();
        // Finish sets hook_ to null after a complete run, so this plugin exit happens only when
        // Run was left before Finish could do it. The POST hooks are not run from here.
        if (hook_ != nullptr) {
            TARVPluginExit(&hook_->plugin);
            free(hook_);
        }
    }

    int Run()
    {
        if (names_ == nullptr || count_ < 0 || ppResult_ == nullptr || *ppResult_ == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        // An empty list succeeds without touching the caller's result block, taking a lock or
        // running a hook.
        if (count_ == 0)
            return 0;
        *ppResult_ = TLIBCMResultInit(*ppResult_, static_cast<unsigned>(count_), kNotDone);
        // The init call may hand back another block, or null, so the caller's pointer is updated
        // first and result_ is taken from it.
        result_ = *ppResult_;
        if (result_ == nullptr)
            return -1;
        // Sized once and never resized afterwards, because the hooks and the argument list of the
        // removal hold pointers into the items.
        items_.resize(static_cast<size_t>(count_));
        // If no record is found or the hooks cannot start, Delete is not entered and nothing is
        // removed.
        int rc = ReadRecords() && StartHooks() ? Delete() : -1;
        // The scripts run without the share lock, also after an early exit.
        if (locked_ || db_ != nullptr)
            Unlock();
        // Finish gets the final result, which the POST hooks read from hook_->result.
        Finish(rc);
        return rc;
    }

private:
    int Code(int i) const { return result_->coreError[i]; }

    bool SetCode(int i, int code)
    {
        // A false return means that the outcome could not be recorded; callers that test it end
        // the whole call.
        if (TLIBCMResultSetCoreError(result_, static_cast<unsigned>(i), code) != 0) {
            TARV_LOG(LOG_DEBUG, "TLIBCMResultSetCoreError fail");
            return false;
        }
        return true;
    }

    // The records, under the shared share lock; a name not found gets a placeholder.
    bool ReadRecords()
    {
        tarv::share::ReaderScope scope;
        if (tarv::share::OpenForReading(&scope, __FILE_NAME__, __LINE__, __LINE__) != 0)
            return false;
        // Counts real records only. With none found the call ends before the PRE hooks, though
        // each entry already has its error code.
        int found = 0;
        for (int i = 0; i < count_; ++i) {
            const char *name = names_[i];
            if (name == nullptr || name[0] == '\0') {
                // This item keeps a null share. The code set here makes Delete pass over it, which
                // matters because DeleteOne uses the share without a null check.
                if (!SetCode(i, TLIB_ERR_BAD_PARAMETER))
                    return false;
                continue;
            }
            TARVSHARE *share = nullptr;
            if (TARVShareDBGet(scope.db, name, &share) != 0) {
                TARVShareFree(share);
                TARV_LOG(LOG_ERR, "Fail to get share info");
                // The lookup's error replaces kNotDone, so the placeholder created next is seen by
                // the hooks but not by DeleteOne.
                if (!SetCode(i, TLIBCErrGet()))
                    return false;
                share = Placeholder(name);
                if (share == nullptr)
                    return false;
            } else {
                ++found;
            }
            items_[static_cast<size_t>(i)].share.reset(share);
        }
        if (tarv::share::CloseForReading(&scope, __FILE_NAME__, __LINE__) != 0)
            return false;
        return found > 0;
    }

    bool StartHooks()
    {
        hook_ = static_cast<TARVSHAREDELPLUGIN *>(calloc(1, sizeof(TARVSHAREDELPLUGIN)));
        if (hook_ == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return false;
        }
        // Borrowed pointers in the order of the names, with null where the name was null or empty.
        // The items keep ownership, so both vectors must live until the POST hooks have run.
        hookShares_.resize(items_.size());
        for (size_t i = 0; i < items_.size(); ++i)
            hookShares_[i] = items_[i].share.get();
        hook_->pErrors = TLIBCMResultCoreErrorsGet(result_);
        if (hook_->pErrors == nullptr) {
            TARV_LOG(LOG_ERR, "TLIBCMResultCoreErrorsGet fail");
            return false;
        }
        hook_->nShares = count_;
        hook_->ppShares = hookShares_.data();
        hook_->blCleanData = cleanData_ ? 1 : 0;
        if (TARVPluginInit("share", "share_delete", &hook_->plugin) != 0) {
            TARV_LOG(LOG_ERR, "Fail to do plugin init" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            // Finish still passes this block to the POST and exit calls after a failed init, so
            // the flag has to say that the plugin is not set up.
            hook_->plugin.blInit = 0;
            return false;
        }
        // A failing PRE hook is logged and does not stop the deletion.
        if (ShareDeletePluginArgSet(TARV_PLUGIN_ACTION_PRE, hook_) != 0)
            TARV_LOG(LOG_ERR, "Fail to execute share plugin (PRE)");
        return true;
    }

    // The copy-button destinations, read before the exclusive lock: reading one may store
    // its default, which reads the shares.
    bool ReadDestinations()
    {
        supportNfs_ = TLIBCConfDefaultIsYes("supportNFS") == 1;
        if (TLIBCConfDefaultIsYes("sdcopy") == 1) {
            // An unreadable destination ends the call while nothing has been changed yet; going on
            // could leave a copy button pointing at a deleted share.
            if (USBCopyGetDestFolder(TARV_USBCOPY_TYPE_SD, sdDest_, sizeof sdDest_) != 0) {
                TARV_LOG(LOG_ERR, "Failed to get SDCopy destination folder");
                return false;
            }
            haveSd_ = true;
        }
        if (TLIBCConfDefaultIsYes("usbcopy") == 1) {
            if (USBCopyGetDestFolder(TARV_USBCOPY_TYPE_USB, usbDest_, sizeof usbDest_) != 0) {
                TARV_LOG(LOG_ERR, "Failed to get USBCopy destination folder");
                return false;
            }
            haveUsb_ = true;
        }
        return true;
    }

    int Delete()
    {
        // The order matters from here on: destinations, exclusive lock, database, the shares one
        // by one, copy buttons, smb.conf, unlock, and only then the removal of data.
        if (!ReadDestinations())
            return -1;
        if (TLIBCFileLock(TLIB_LOCK_SMB | LOCK_EX | LOCK_NB, 5) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_LOCK);
            TARV_LOG(LOG_ERR, "Cannot lock smb.conf.");
            return -1;
        }
        // Set at once, so that the returns below leave the unlocking to Run.
        locked_ = true;
        db_ = TARVShareDBOpenDefault();
        if (db_ == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            TARV_LOG(LOG_ERR, "Connot open the database.");
            return -1;
        }
        mapExists_ = TLIBCFileExist(kShareMap) == 1;
        // Cleared so that a nonzero error after the loop comes from the loop itself. If nothing
        // was deleted and the error is still 0, "share not found" is reported instead.
        TLIBCErrSetCode(0);

        int deleted = 0;
        for (int i = 0; i < count_; ++i) {
            if (Code(i) != kNotDone)
                continue;
            const int done = DeleteOne(i);
            if (done < 0)
                return -1;
            deleted += done;
        }
        if (deleted == 0) {
            if (TLIBCErrGet() == 0)
                TLIBC_ERR_SET(TLIB_ERR_SHARE_NOT_FOUND);
            return -1;
        }

        // Runs after the loop because only then is it known whether the matching share was really
        // deleted or merely skipped.
        if (!ResetDestination(sdMatch_, TARV_USBCOPY_TYPE_SD, sdDest_) ||
            !ResetDestination(usbMatch_, TARV_USBCOPY_TYPE_USB, usbDest_))
            return -1;

        int rc = 0;
        // smb.conf is written from the database while the lock is still held. On failure KeepAll
        // needs that same open handle to store the records again, so it has to come before Unlock.
        if (TARVShareDBDump(db_) != 0) {
            KeepAll();
            rc = -1;
        }
        Unlock();
        // Parked folders may be erased only after the dump succeeded, since from then on no
        // rollback will ask for them.
        if (rc == 0)
            RemoveParked();
        // One deleted share is enough for success: codes of 0 and "mounted" for two names give 0,
        // and the caller reads the details from the entries. A plugin error, which RemoveParked
        // may just have set, turns the whole call into -1.
        if (rc == 0 && TLIBCMResultPluginSuccess(result_) == 1) {
            for (int i = 0; i < count_; ++i) {
                if (Code(i) == 0)
                    return 0;
            }
        }
        return -1;
    }

    // The steps of one share under the exclusive lock: 1 deleted, 0 skipped (its entry
    // tells why), -1 the call must end.
    int DeleteOne(int i)
    {
        Item &item = items_[static_cast<size_t>(i)];
        TARVSHARE *share = item.share.get();
        const char *name = share->szName;
        const char *path = share->szPath;
        const bool encrypted = (share->status & TARV_SHARE_STATUS_ENCRYPTED) != 0;
        // A record without a folder has nothing mounted: an empty path would name every
        // mount of the system.
        const bool hasFolder = path != nullptr && path[0] == '/';

        if (hasFolder && !encrypted) {
            // Remote and image mounts are released first. If that fails the share is skipped
            // before any of its settings are touched; a failed check (-1) is only logged.
            const int has = TARVFSHasMountPoint(path);
            if (has == 1 && TARVFSISORemoteUnmount(path, kRemoteMounts, 1) != 0) {
                TARV_LOG(LOG_ERR, "Fail to delete share (%s, %s), because fail to unmount iso/remote mount points",
                         name, path);
                return SetCode(i, TLIB_ERR_SHARE_MOUNTED) ? 0 : -1;
            }
            if (has == -1)
                TARV_LOG(LOG_ERR, "Fail to check TARVFSHasMountPoint(%s)" TLIBC_ERR_FMT, path, TLIBC_ERR_ARGS);
        }
        // The background removal crosses into whatever is mounted inside the folder. An
        // encrypted share's own mount at its path is released by the encryption step.
        if (hasFolder && cleanData_) {
            const int inside = MountInside(path, !encrypted);
            // An unreadable mount table (-1) is treated like a mount: a recursive removal must not
            // start without knowing what lies inside.
            if (inside != 0) {
                TARV_LOG(LOG_ERR, "Fail to delete share (%s, %s), because a file system stays mounted in it", name,
                         path);
                TLIBC_ERR_SET(TLIB_ERR_SHARE_MOUNTED);
                return SetCode(i, TLIB_ERR_SHARE_MOUNTED) ? 0 : -1;
            }
        }

        if (share->status & TARV_SHARE_STATUS_FILEINDEX)
            TARVIndexFindexNotify(name, 1);
        if (mapExists_ && hasFolder && IsExternalPath(path))
            TLIBCFileRemoveSection(kShareMap, name);
        if (haveSd_ && strcmp(name, sdDest_) == 0)
            sdMatch_ = i + 1;
        if (haveUsb_ && strcmp(name, usbDest_) == 0)
            usbMatch_ = i + 1;
        TARVIndexIndexDirAdd(path, 2);
        if (encrypted && !RemoveEncryption(share))
            return -1;

        // With cleanData the folder is moved aside rather than erased, which takes it out of use
        // now and still lets MoveBack undo it.
        if (cleanData_) {
            char parked[4096];
            if (TARVShareMove2Tmp(path, parked, sizeof parked) != 0) {
                TARV_LOG(LOG_WARNING, "TARVShareMove2Tmp() failed; szPath == [%s]", path);
                return SetCode(i, TLIBCErrGet()) ? 0 : -1;
            }
            // Filled only after the move succeeded; MoveBack and RemoveParked take a non-empty
            // string to mean that a folder is waiting there.
            item.parked = parked;
        } else if (SHAREIRemoveDir(path, 1) <= 0) {
            // Without cleanData a folder that cannot be removed does not keep the share: its
            // record is deleted all the same.
            TARV_LOG(LOG_WARNING, "SHAREIRemoveDir() failed; szPath == [%s]", path);
        }

        // Kept so that the record can be stored again when smb.conf cannot follow.
        {
            tarv::ErrorKeep keep;
            TARVSHARE *stored = nullptr;
            // If this read fails, stored stays empty, and KeepAll can then move the folder back
            // but not restore the record.
            if (TARVShareDBGet(db_, name, &stored) != 0) {
                TARVShareFree(stored);
                stored = nullptr;
            }
            item.stored.reset(stored);
        }
        // A record that is already gone counts as deleted, since the wanted state is reached.
        if (g_deleteRecord(db_, name) != 0 && TLIBCErrGet() != TLIB_ERR_NOT_FOUND) {
            const int code = TLIBCErrGet();
            TARV_LOG(LOG_WARNING, "Failed to delete the share: %s", name);
            // Still in the database and still served: its data must stay.
            MoveBack(item, path);
            // A code of 0 would mark this entry as deleted, so a failure that left no error gets
            // TLIB_ERR_DB_DELETE.
            return SetCode(i, code != 0 ? code : TLIB_ERR_DB_DELETE) ? 0 : -1;
        }
        item.deleted = true;
        if (!SetCode(i, 0))
            return -1;
        // Left until the record is gone, so that a share whose deletion failed keeps its other
        // settings.
        CleanSideSettings(share);
        return 1;
    }

    bool RemoveEncryption(TARVSHARE *share)
    {
        auto request = std::make_unique<TARVSHAREENCINFO>();
        const int n = snprintf(request->szShareName, sizeof request->szShareName, "%s", share->szName);
        // snprintf returns the length it needed without the terminator, so a value equal to the
        // buffer size already means a cut name. Cleaning under a cut name could hit another share,
        // so the whole call ends.
        if (n < 0 || n >= static_cast<int>(sizeof request->szShareName)) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            return false;
        }
        request->pShare = share;
        // A failure here is only logged, and the deletion of the share goes on.
        if (TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_DELETE_CLEAN, request.get()) != 0)
            TARV_LOG(LOG_ERR, "Failed to remove the encrypted data of share %s" TLIBC_ERR_FMT, share->szName,
                     TLIBC_ERR_ARGS);
        return true;
    }

    // What names a deleted share elsewhere; failures are only logged.
    void CleanSideSettings(const TARVSHARE *share)
    {
        // The errors of these steps must not replace the one the caller will see for the deletion.
        tarv::ErrorKeep keep;
        const char *name = share->szName;
        if (TARVAFPUtilTimeMachineDel(name) != 0)
            TARV_LOG(LOG_ERR, "Failed to remove time machine share: %s", name);
        if (supportNfs_ && TARVNFSRuleRemove("/etc/exports", share->szPath) != 0)
            TARV_LOG(LOG_WARNING, "Failed to remove the rule of path: %s", share->szPath);
        if (TARVBackupS2SWatchedShareDelete(share) != 0)
            TARV_LOG(LOG_ERR, "Failed to delete S2S watched-share. shareName:[%s]", name);
        // Only when the anonymous FTP root names this share is it emptied; the chroot setting is
        // then switched from "yes" to "no", as it has no folder left to apply to.
        if (TLIBCFileCheckKeyValue(TLIB_INFO_CONF, "ftpanonymousroot", name, 0) == 1) {
            if (TLIBCFileSetKeyValue(TLIB_INFO_CONF, "ftpanonymousroot", "", TLIB_INFO_LINE_FORMAT) < 0)
                TARV_LOG(LOG_WARNING, "Failed to clean ftpanonymousroot of /etc/tarvinfo.conf");
            if (TLIBCFileCheckKeyValue(TLIB_INFO_CONF, "ftpanonymouschroot", "yes", 0) == 1 &&
                TLIBCFileSetKeyValue(TLIB_INFO_CONF, "ftpanonymouschroot", "no", TLIB_INFO_LINE_FORMAT) < 0)
                TARV_LOG(LOG_ERR, "Failed to set ftpanonymouschroot of /etc/tarvinfo.conf");
        }
        const int id = TARVServiceIdGet(name);
        if (id > 0) {
            TARV_LOG(LOG_ERR, "Start to del %s with id %d", name, id);
            if (TARVServiceLinkRemove(id) != 0)
                TARV_LOG(LOG_ERR, "Failed to delete %s with service id: %d", name, id);
            if (id == 9) {
                // Writable arrays, because the argument vector takes char pointers and string
                // literals are const.
                char prog[] = "/usr/tarv/bin/cwevent";
                char flag[] = "-b";
                char *const argv[] = {prog, flag, nullptr};
                if (TLIBCExecv(prog, argv, 0) != 0)
                    TARV_LOG(LOG_ERR, "Failed to delete Camwatch DB entries of event");
            }
        }
    }

    // A copy-button destination that was a deleted share follows it.
    bool ResetDestination(int match, int type, const char *dest)
    {
        // 0 means that no share of the call was the destination; a match of 3 stands for
        // items_[2]. A share that was skipped keeps its destination.
        if (match == 0 || !items_[static_cast<size_t>(match - 1)].deleted)
            return true;
        const char *name = items_[static_cast<size_t>(match - 1)].share->szName;
        if (USBCopyResetShareFolder(type, dest, name) <= 0) {
            TARV_LOG(LOG_ERR, "Failed to reset share folder: %s", dest);
            // The shares are already out of the database, so smb.conf must still be written: the
            // failure is recorded as a plugin error, which later makes Delete return -1, and the
            // call goes on.
            if (TLIBCMResultSetPluginError(result_) != 0) {
                TARV_LOG(LOG_ERR, "TLIBCMResultSetPluginError fail");
                return false;
            }
        }
        return true;
    }

    // The parked folder back at its path, with its metadata; it is then no longer removed.
    void MoveBack(Item &item, const char *path)
    {
        // Nothing was parked when cleanData was off or the move never took place.
        if (item.parked.empty())
            return;
        if (rename(item.parked.c_str(), path) != 0) {
            TARV_LOG(LOG_ERR, "Failed to move %s back to %s, errno=%d/%m", item.parked.c_str(), path, errno);
        } else if (TARVEACopy(item.parked.c_str(), path, 1, 0, -1, -1, 0, 1) != 0) {
            TARV_LOG(LOG_ERR, "Fail to move the EA of %s to %s." TLIBC_ERR_FMT, item.parked.c_str(), path,
                     TLIBC_ERR_ARGS);
        }
        // Cleared even if the rename failed: the data then stays in the parking place, because
        // RemoveParked no longer lists it.
        item.parked.clear();
    }

    // smb.conf still names every share of the call: so does the database again, and their
    // data stays.
    void KeepAll()
    {
        tarv::ErrorKeep keep;
        for (int i = 0; i < count_; ++i) {
            Item &item = items_[static_cast<size_t>(i)];
            // Every entry is reset, including those that held an error of their own, so none reads
            // as deleted after the rollback.
            SetCode(i, kNotDone);
            if (!item.deleted)
                continue;
            TARV_LOG(LOG_ERR, "Share %s is kept: smb.conf could not be written", item.share->szName);
            // The copy read right before the deletion is written back, not the one from the start
            // of the call, which may be older than changes made in between.
            if (item.stored && TARVShareDBSet(db_, item.stored->szName, item.stored.get()) != 0)
                TARV_LOG(LOG_ERR, "Failed to store share %s again" TLIBC_ERR_FMT, item.stored->szName,
                         TLIBC_ERR_ARGS);
            MoveBack(item, item.share->szPath);
            // The item is no longer a deleted one, matching the restored database.
            item.deleted = false;
        }
    }

    // One background "rm -rf" of every parked folder, now that smb.conf names none of them.
    void RemoveParked()
    {
        std::vector<char *> argv;
        // Strings give the writable memory that the argument vector needs. They and the items'
        // paths must stay unchanged until the command has been started.
        std::string remover = kRemover, flag = "-rf";
        argv.push_back(remover.data());
        argv.push_back(flag.data());
        for (Item &item : items_) {
            if (!item.parked.empty())
                argv.push_back(item.parked.data());
        }
        // Two entries are just the program and its flag, so no folder is waiting. With two parked
        // folders there are four, plus the closing null added below.
        if (argv.size() == 2)
            return;
        argv.push_back(nullptr);
        if (TLIBCExecv(kRemover, argv.data(), 0) != 0) {
            TARV_LOG(LOG_ERR, "Remove shares failed. errno=%d/%m", errno);
            TLIBC_ERR_SET(TLIB_ERR_REMOVE);
            // The shares are gone by now and nothing is rolled back; the plugin error only makes
            // the call report that their data was left over.
            if (TLIBCMResultSetPluginError(result_) != 0)
                TARV_LOG(LOG_ERR, "TLIBCMResultSetPluginError fail");
        }
    }

    // Both members are passed by address, since Run and the destructor look at them to see whether
    // anything is still to be released.
    void Unlock() { tarv::share::CloseAndUnlock(&db_, &locked_); }

    void Finish(int rc)
    {
        // No hook block exists when the call ended before StartHooks, so there are no POST hooks
        // to run.
        if (hook_ == nullptr)
            return;
        // The caller should see the error of the deletion, not one raised by a script.
        tarv::ErrorKeep keep;
        hook_->result = rc;
        if (ShareDeletePluginArgSet(TARV_PLUGIN_ACTION_POST, hook_) != 0)
            TARV_LOG(LOG_ERR, "Fail to execute share plugin (POST)");
        if (TARVPluginExit(&hook_->plugin) != 0)
            TARV_LOG(LOG_ERR, "Fail to do plugin exit" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        free(hook_);
        // Keeps the destructor from ending the plugin and freeing the block a second time.
        hook_ = nullptr;
    }

    // Borrowed from the caller, as is ppResult_, for the length of the call.
    const char *const *names_;
    int count_;
    // True only for a cleanData of exactly 1; any other value keeps the data path out.
    bool cleanData_;
    TLIBMRESULT **ppResult_;
    TLIBMRESULT *result_ = nullptr;
    std::vector<Item> items_;
    std::vector<TARVSHARE *> hookShares_;
    TARVSHAREDELPLUGIN *hook_ = nullptr;
    TARVSHAREDB *db_ = nullptr;
    bool locked_ = false;
    bool mapExists_ = false;
    bool supportNfs_ = false;
    bool haveSd_ = false, haveUsb_ = false;
    int sdMatch_ = 0, usbMatch_ = 0;  // 1 + the index of the share named there
    char sdDest_[kDestBytes] = "";
    char usbDest_[kDestBytes] = "";
};

}  // namespace

namespace tarv::share {

// The pointer is shared by the whole process and changed without a lock, so set it while no
// deletion is running. Null brings back TARVShareDBDelete.
void SetShareDeleteRecordForTests(int (*deleteRecord)(TARVSHAREDB *db, const char *name))
{
    g_deleteRecord = deleteRecord != nullptr ? deleteRecord : TARVShareDBDelete;
}

}  // namespace tarv::share

int TARVShareDelete(const char *const *szNames, int count, int cleanData, TLIBMRESULT **ppResult)
{
    // The object is created inside the lambda, so when an allocation throws, its destructor
    // releases the lock, the database and the hook block as the stack unwinds.
    return tarv::OrOutOfMemory(-1, [&] {
        ShareDeletion deletion(szNames, count, cleanData, ppResult);
        return deletion.Run();
    });
}
