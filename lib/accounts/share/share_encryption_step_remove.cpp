/*
 * Takes encryption off a share, either after decryption or for deletion. Both run the same steps
 * in order: unmount and lock, remove the key backup, clear the share path, remove the key and move
 * the encryption folder onto the share path. They differ only in how the share path is cleared.
 * Only the unmount and the clean-up after decryption can report failure; the other steps log at
 * most.
 */
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/log.h"
#include "share/share_encryption_steps.h"
#include "share/share_internal.h"
#include "share/share_steps.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/proc.h"
#include "tarv/share.h"

namespace tarv::share::encryption {

namespace {

// No match and a failed search are treated alike: there is nothing to unlink.
void RemoveKeyBackup(const TARVSHAREENCINFO *req)
{
    char backup[256];
    if (ShareEncryptKeyFileFind(TARV_SHARE_ENC_KEY_DIR, req->szShareName, backup, sizeof backup) == 1)
        unlink((std::string(TARV_SHARE_ENC_KEY_DIR) + "/" + backup).c_str());
}

bool CleanSharePath(const TARVSHAREENCINFO *req)
{
    const char *path = req->pShare->szPath;
    if (ShareEncryptMountPathClean(path, req->szShareName) == 0)
        return true;
    TARV_LOG(LOG_ERR, "remove %s of share %s failed", path, req->szShareName);
    return false;
}

// This deletes whatever the path shows, so it must run only after the unmount step has succeeded;
// on a mounted share it would delete the data through the mount.
void RemoveSharePath(const TARVSHAREENCINFO *req)
{
    if (TLIBCExec("/bin/rm", "-rf", req->pShare->szPath, nullptr, nullptr) != 0)
        TARV_LOG(LOG_ERR, "failed to remove dir");
}

// The encryption folder on the share path: a later move puts the data into place.
void MoveEncryptionFolder(TARVSHAREENCINFO *req)
{
    const char *path = req->pShare->szPath;
    // The rename needs the share path to be cleared, as a folder cannot replace one that still has
    // entries.
    if (TLIBCFileRename(req->szEncPath, path) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_RENAME);
        TARV_LOG(LOG_ERR, "failed to rename %s - %s [%m]" TLIBC_ERR_FMT, req->szEncPath, path, TLIBC_ERR_ARGS);
    }
}

// The share unmounted, its key and key backup removed, and its encryption folder put on
// the share path. Nothing is removed while the share path still shows the data.
int Remove(TARVSHAREENCINFO *req, bool forDelete)
{
    if (req->pShare == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!HasName(req))
        return -1;
    // Both paths are filled in before the first step, since later steps read them from the
    // request. The path lookup also rejects a record with a null szPath, which the steps use
    // unchecked.
    if (!EncryptKeyFileComplete(req) || !EncryptionPathFound(req))
        return -1;
    StepList steps;
    steps.Add("unmount and lock", [&] { return ShareEncryptUnmountAndLock(req) == 0; });
    steps.Add("remove key backup", [&] {
        RemoveKeyBackup(req);
        return true;
    });
    // On deletion, leftovers in the plain folder are erased. After decryption they are moved aside
    // under a unique name, and a failure there keeps the key file from being removed.
    if (forDelete)
        steps.Add("remove share folder", [&] {
            RemoveSharePath(req);
            return true;
        });
    else
        steps.Add("clean share folder", [&] { return CleanSharePath(req); });
    steps.Add("remove key", [&] {
        unlink(req->szKeyFilePath);
        return true;
    });
    steps.Add("move encryption folder", [&] {
        MoveEncryptionFolder(req);
        return true;
    });
    return steps.Run(forDelete ? "share encryption removal" : "share decryption clean-up") ? 0 : -1;
}

}  // namespace

int RemoveForDecrypt(TARVSHAREENCINFO *req) { return Remove(req, false); }
int RemoveForDelete(TARVSHAREENCINFO *req) { return Remove(req, true); }

}  // namespace tarv::share::encryption
