// A new share: its folder (and, for an encrypted one, its encryption folder), its record
// and smb.conf. A failure removes what the create made.
#include <sys/stat.h>

#include <string>

#include "common/error_keep.h"
#include "common/log.h"
#include "share/share_set_change.h"
#include "tarv/error.h"
#include "tarv/platform.h"
#include "tarv/proc.h"
#include "tarv/share.h"

namespace tarv::share::set {
namespace {

// Fills c.writable and c.folderState, which the folder steps and their undo rely on, so it has to
// run before them.
bool CheckNewShare(Change &c)
{
    {
        TARVSHARE *found = nullptr;
        tarv::ErrorKeep keep;
        const int got = TARVShareDBGet(c.db, c.share->szName, &found);
        TARVShareFree(found);
        if (got == 0) {
            // Dismissed before the new error is set, so that the exists error is the one the
            // caller finds.
            keep.Dismiss();
            TARV_LOG(LOG_ERR, "Share named %s exised", c.share->szName);
            TLIBC_ERR_SET(TLIB_ERR_SHARE_EXISTS);
            return false;
        }
    }
    if (!HasPath(c.share)) {
        TARV_LOG(LOG_ERR, "There is no path configuration in share %s", c.share->szName);
        TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
        return false;
    }
    // A read-only volume is accepted for a folder that is already there.
    c.writable = ShareVolumeWritableCheck(c.share->szPath) == 1;
    // Read-only is the one error let through here; any other failure of the volume check ends the
    // create.
    if (!c.writable && TLIBCErrGet() != TLIB_ERR_READ_ONLY)
        return false;
    c.folderState = TARVShareCheckFolderState(c.share->szPath);
    if (c.folderState < 0)
        return false;
    // State 0 means a folder must still be made, which needs a writable volume: state 1 on a
    // read-only volume passes, state 0 on it fails.
    return c.folderState != 0 || c.writable;
}

// A folder of the create's own, where nothing (or a file, which goes) stood.
bool MakeFolder(const char *path, const char *removeOption)
{
    // The result is not looked at, as mkdir decides. With "-f" a directory at the path survives
    // and mkdir then fails; "-Rf" clears a whole tree.
    TLIBCExec("/bin/rm", removeOption, path, nullptr, nullptr);
    if (mkdir(path, 0777) != 0) {
        TARV_LOG(LOG_ERR, "Failed to mkdir , path=%s\n", path);
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return false;
    }
    return true;
}

bool MakeShareFolder(Change &c)
{
    const char *path = c.share->szPath;
    if (c.folderState == 0 && !MakeFolder(path, "-f"))
        return false;
    // The umask cuts the mode given to mkdir (0777 under 022 becomes 0755), so chmod sets it in
    // full when the platform call returns 0 or less. A folder that was already there gets this
    // too.
    if (c.writable && TARVPlatformGet()->shareFolderCall(path, -1, 2) <= 0)
        chmod(path, 0777);
    return true;
}

// The lower folder of a new encrypted share, where its data will be kept encrypted.
bool MakeEncryptionFolder(Change &c)
{
    if (ShareWriteBioCheckAndSet(c.share->szPath) != 0)
        TARV_LOG(LOG_ERR, "Failed to Check and Set write bio of share[%s]", c.share->szName);
    std::string folder;
    if (!EncryptionFolderGet(c.share, folder)) {
        TARV_LOG(LOG_ERR, "get encpath [%s] failed.", c.share->szName);
        return false;
    }
    const int state = TARVShareCheckFolderState(folder.c_str());
    if (state < 0)
        return false;
    if (state == 0) {
        if (!MakeFolder(folder.c_str(), "-Rf"))
            return false;
        // Noted only once the folder is made, so the undo leaves alone one that existed before.
        c.madeEncFolder = folder;
    }
    chmod(folder.c_str(), 0777);
    return true;
}

}  // namespace

// The folders come before the record, so a share is stored only once they are in place. The steps
// hold c by reference, and it must outlive them.
void AddCreateSteps(Change &c, StepList &steps)
{
    steps.Add("check the new share", [&c] { return CheckNewShare(c); });
    steps.Add(
        "make the share folder", [&c] { return MakeShareFolder(c); },
        [&c] {
            // rmdir takes only an empty folder, so anything put into it meanwhile is kept.
            if (c.folderState == 0)
                rmdir(c.share->szPath);
        });
    if (HasBit(c.share, TARV_SHARE_STATUS_ENCRYPTED))
        steps.Add(
            "make the encryption folder", [&c] { return !c.writable || MakeEncryptionFolder(c); },
            [&c] {
                if (!c.madeEncFolder.empty())
                    rmdir(c.madeEncFolder.c_str());
            });
    steps.Add(
        "store the record", [&c] { return TARVShareDBSet(c.db, nullptr, c.share) == 0; },
        [&c] {
            // The delete runs on a newly opened database and is skipped when that cannot be
            // opened.
            if (!ReopenDb(c) || TARVShareDBDelete(c.db, c.share->szName) != 0)
                TARV_LOG(LOG_ERR, "Failed to remove the record of share %s", c.share->szName);
        });
    steps.Add("write smb.conf", [&c] {
        if (TARVShareDBDump(c.db) != 0)
            return false;
        // A failure here is only logged, while a failed dump above fails the create.
        if (TARVShareMapSet(c.share->szName, c.share, nullptr) != 0)
            TARV_LOG(LOG_ERR, "Failed to set share right map: [%s], errno=0x%04X", c.share->szName, TLIBCErrGet());
        return true;
    });
}

}  // namespace tarv::share::set
