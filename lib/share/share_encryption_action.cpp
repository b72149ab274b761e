/*
 * Carries out one encryption action on a share request. The entry point clears the error code,
 * checks the share name and hands the request to a switch over the actions; lock and mount first
 * pass through a wrapper that runs hook scripts before and after them. The request is the state
 * the steps share: key file path, encryption folder and pass phrase are read from it as an action
 * proceeds. Pass phrases go to the external tools on standard input, and each action ends in 0 or
 * -1.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/error_keep.h"
#include "common/fd.h"
#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/plugin.h"
#include "tarv/proc.h"
#include "tarv/share.h"

namespace {

using tarv::share::EncryptShare;
using tarv::share::WipeOnExit;

constexpr char kMountTool[] = "/usr/tarv/sbin/mount.ecryptfs";
constexpr char kRewrapTool[] = "/usr/tarv/sbin/ecryptfs-rewrap-passphrase";
// Compared as a whole mask: a share with just one of the two bits is not one to mount.
constexpr uint32_t kEncryptBits = TARV_SHARE_STATUS_LOCKED | TARV_SHARE_STATUS_ENCRYPTED;

bool HasName(const TARVSHAREENCINFO *req)
{
    // The entry point lets an empty name through, so actions that build a path from the name
    // refuse it here.
    if (req->szShareName[0] != '\0')
        return true;
    TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
    return false;
}

// A folder the mount needs, made when it is missing.
bool MountFolderReady(const char *path)
{
    // Negative is a failed check and 0 means no folder is there. The rm then clears a plain file
    // or link of that name; its result is not needed because mkdir fails if something is left.
    const int state = TARVShareCheckFolderState(path);
    if (state < 0)
        return false;
    if (state == 0) {
        TLIBCExec("/bin/rm", "-f", path, nullptr, nullptr);
        if (mkdir(path, 0700) != 0) {
            TARV_LOG(LOG_ERR, "Failed to mkdir(%s)", path);
            TLIBC_ERR_SET(TLIB_ERR_WRITE);
            return false;
        }
        // The umask narrows the mode given to mkdir but not the one given to chmod.
        chmod(path, 0777);
    }
    return true;
}

// Checks the record and the key before it creates folders or starts the mount tool, so a wrong key
// leaves nothing behind. The locked bit is cleared only after the tool reports success.
int Mount(TARVSHAREENCINFO *req)
{
    if (!HasName(req))
        return -1;
    EncryptShare share(req);
    if (!share.WasRead()) {
        // With a record supplied by the caller, the key length comes from the request; otherwise
        // the stored record is loaded.
        req->pShare->lenEncKey = req->lenKey;
    } else if (!share.Load()) {
        TARV_LOG(LOG_ERR, "TARVShareGet(%s) failed, tarverr=0x%04X", req->szShareName, TLIBCErrGet());
        return -1;
    }
    TARVSHARE *s = share.get();
    // An encrypted share that is already mounted has lost the locked bit, so it ends here with 0
    // and no second mount.
    if ((s->status & kEncryptBits) != kEncryptBits) {
        TARV_LOG(LOG_INFO, "[%s] is not an encrypted share.", req->szShareName);
        return 0;
    }
    if (KeyVerify(req) != 0) {
        TARV_LOG(LOG_DEBUG, "KeyVerify failed.");
        return -1;
    }
    if (TARVShareEncryptionPathGet(req) != 0) {
        TARV_LOG(LOG_ERR, "get EncPath failed.");
        return -1;
    }
    if (!MountFolderReady(req->szEncPath) || !MountFolderReady(s->szPath))
        return -1;
    // Any length but 16 becomes 32, so 0 or 24 gives 32. The result goes into the mount options
    // and into the record.
    s->lenEncKey = s->lenEncKey == 16 ? 16 : 32;

    // The pass phrase reaches the mount program on its standard input, never on its
    // command line or in its environment.
    const std::string options = "key=passphrase:passphrase_passwd_fd=0,ecryptfs_cipher=aes,ecryptfs_key_bytes=" +
                                std::to_string(s->lenEncKey) +
                                ",ecryptfs_passthrough=n,no_sig_cache,ecryptfs_enable_filename_crypto=y";
    std::string input = std::string("passphrase_passwd=") + req->szPassphrase + "\n";
    // Declared after the string, so it is destroyed first, while the buffer still exists.
    WipeOnExit wipeInput{input};
    const int status = tarv::share::EncryptToolRun({kMountTool, req->szEncPath, s->szPath, "-o", options}, &input,
                                                   nullptr, tarv::share::kEncryptToolTimeoutMs);
    // A share whose mount failed stays locked: its plain folder must not take data.
    if (status != 0) {
        TARV_LOG(LOG_ERR, "decrypt(%s) failed.", req->szShareName);
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return -1;
    }
    s->status &= ~static_cast<uint32_t>(TARV_SHARE_STATUS_LOCKED);
    // Only a record read here is stored here. A caller that passed its own, such as a share change
    // holding the share lock, stores it itself.
    if (share.WasRead() && TARVShareSet(req->szShareName, s, nullptr) != 0) {
        TARV_LOG(LOG_ERR, "TARVShareSet(%s) failed, tarverr=0x%04X", req->szShareName, TLIBCErrGet());
        // Still stored as locked: its data must not stay readable.
        tarv::ErrorKeep keep;
        if (tarv::share::EncryptToolRun({"/bin/umount", "-fk", s->szPath}, nullptr, nullptr,
                                        tarv::share::kEncryptToolTimeoutMs) != 0)
            TARV_LOG(LOG_ERR, "umount(%s) failed", s->szPath);
        return -1;
    }
    return 0;
}

// Sends the exported key file to standard output as a download: headers, a blank line, then the
// raw bytes. The file is removed on every return after the name check, so one export serves one
// attempt.
int Export(TARVSHAREENCINFO *req)
{
    if (!HasName(req))
        return -1;
    const std::string path = std::string(TARV_SHARE_ENC_EXPORT_PREFIX) + req->szShareName;
    // Declared before the descriptor, so the file is closed first and unlinked after.
    struct Remove {
        const std::string &path;
        ~Remove() { unlink(path.c_str()); }
    } remove{path};

    // Only the file root made: never a link, a device or a pipe planted at the name.
    tarv::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    // Tested through the open descriptor, not the path, so the file checked is the file read.
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer.
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0) {
        TLIBC_ERR_SET(TLIB_ERR_NO_SUCH_FILE);
        TARV_LOG(LOG_DEBUG, "%s open failed.", path.c_str());
        return -1;
    }
    if (std::printf("Content-Type:application/octet-stream\n") < 0 ||
        std::printf("Content-Disposition:inline; filename=\"%s.key\"\n\n", req->szShareName) < 0) {
        TARV_LOG(LOG_ERR, "after write");
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    char chunk[64];
    for (;;) {
        const ssize_t n = read(fd.get(), chunk, sizeof chunk);
        // A signal may interrupt the read before any data arrives; the read is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return -1;
        }
        if (n == 0)
            break;
        if (std::fwrite(chunk, 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n)) {
            TARV_LOG(LOG_ERR, "after write");
            TLIBC_ERR_SET(TLIB_ERR_WRITE);
            return -1;
        }
    }
    // fwrite may only have filled the buffer, so a write error can first show here.
    if (std::fflush(stdout) != 0) {
        TARV_LOG(LOG_ERR, "after write");
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    return 0;
}

// Re-encrypts a key file in place: the tool reads the current pass phrase on the first line and
// the new one on the second.
bool Rewrap(const std::string &keyFile, const std::string &fromPass, const std::string &toPass)
{
    std::string input = fromPass + "\n" + toPass + "\n";
    WipeOnExit wipe{input};
    const int status = tarv::share::EncryptToolRun({kRewrapTool, keyFile}, &input, nullptr,
                                                   tarv::share::kEncryptToolTimeoutMs);
    // A positive status is the tool's own failure; a negative one leaves the error record
    // untouched.
    if (status > 0)
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
    return status == 0;
}

// Here the record holds the old name and the request the new one. The wrapping pass phrase depends
// on the name, so the file is rewrapped first and renamed second.
int RenameKey(TARVSHAREENCINFO *req)
{
    if (req->pShare == nullptr || !HasName(req))
        return -1;
    const char *oldName = req->pShare->szName;
    // The entry point checked only the request's name, not the one in the record.
    if (!tarv::share::EncryptNameUsable(oldName)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Compares exact bytes: "Docs" to "docs" still rewraps and renames, since both file name and
    // pass phrase input change.
    if (std::strcmp(oldName, req->szShareName) == 0)
        return 0;
    const std::string oldKey = std::string(TARV_SHARE_ENC_KEY_DIR) + "/" + oldName;
    const std::string newKey = std::string(TARV_SHARE_ENC_KEY_DIR) + "/" + req->szShareName;
    if (!tarv::share::EncryptCopy(req->szKeyFilePath, sizeof req->szKeyFilePath, oldKey))
        return -1;
    char oldPass[128], newPass[128];
    if (ShareEncryptKeyHash(oldName, oldPass, sizeof oldPass) != 0 ||
        ShareEncryptKeyHash(req->szShareName, newPass, sizeof newPass) != 0)
        return -1;
    std::string from = oldPass, to = newPass;
    WipeOnExit wipeFrom{from}, wipeTo{to};
    // The compiler may drop a memset on arrays that are not read again, but not this call.
    explicit_bzero(oldPass, sizeof oldPass);
    explicit_bzero(newPass, sizeof newPass);

    if (!Rewrap(oldKey, from, to)) {
        TARV_LOG(LOG_ERR, "rewrap key failed.");
        return -1;
    }
    if (rename(oldKey.c_str(), newKey.c_str()) != 0) {
        TARV_LOG(LOG_ERR, "Rename [%s] to [%s] failed, errno=%d/%m", oldKey.c_str(), newKey.c_str(), errno);
        TLIBC_ERR_SET(TLIB_ERR_RENAME);
        // The key file stays under the old name: it must open with the old name again.
        tarv::ErrorKeep keep;
        if (!Rewrap(oldKey, to, from))
            TARV_LOG(LOG_ERR, "rewrap key failed.");
        return -1;
    }
    return 0;
}

// Actions 8 and 9: the share unmounted, its key and key backup removed, and its
// encryption folder put on the share path.
int RemoveEncryption(TARVSHAREENCINFO *req, bool forDelete)
{
    if (req->pShare == nullptr || !HasName(req))
        return -1;
    if (!tarv::share::EncryptKeyFileComplete(req))
        return -1;
    // Fetched before anything is removed, because the final rename needs it.
    if (TARVShareEncryptionPathGet(req) != 0) {
        TARV_LOG(LOG_ERR, "get EncPath failed.");
        return -1;
    }
    // Nothing is removed while the share path still shows the data.
    if (ShareEncryptUnmountAndLock(req) != 0)
        return -1;
    const char *path = req->pShare->szPath;
    char backup[256];
    // A result of 1 means a backup was found; the buffer then holds its name relative to the key
    // folder.
    if (ShareEncryptKeyFileFind(TARV_SHARE_ENC_KEY_DIR, req->szShareName, backup, sizeof backup) == 1)
        unlink((std::string(TARV_SHARE_ENC_KEY_DIR) + "/" + backup).c_str());
    // When only the encryption goes, a share path that cannot be cleared stops the action while
    // the key file still exists. A delete just logs the failure and goes on.
    if (!forDelete) {
        if (ShareEncryptMountPathClean(path, req->szShareName) != 0) {
            TARV_LOG(LOG_ERR, "remove %s of share %s failed", path, req->szShareName);
            return -1;
        }
    } else if (TLIBCExec("/bin/rm", "-rf", path, nullptr, nullptr) != 0) {
        TARV_LOG(LOG_ERR, "failed to remove dir");
    }
    unlink(req->szKeyFilePath);
    // rename replaces a folder only when it is empty, hence the clearing above. What arrives at
    // the share path is still the encrypted content.
    if (rename(req->szEncPath, path) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_RENAME);
        TARV_LOG(LOG_ERR, "failed to rename %s - %s [%m]" TLIBC_ERR_FMT, req->szEncPath, path, TLIBC_ERR_ARGS);
    }
    return 0;
}

int RunAction(int action, TARVSHAREENCINFO *req)
{
    switch (action) {
    case TARV_SHARE_ENC_ACTION_LOCK:
        return ShareEncryptUnmountAndLock(req);
    case TARV_SHARE_ENC_ACTION_MOUNT:
        return Mount(req);
    case TARV_SHARE_ENC_ACTION_KEY_WRAP:
        return ShareEncryptKeyWrap(req);
    case TARV_SHARE_ENC_ACTION_KEY_VERIFY:
        return KeyVerify(req);
    case TARV_SHARE_ENC_ACTION_KEY_EXPORT:
        return Export(req);
    case TARV_SHARE_ENC_ACTION_PATH_GET:
        return TARVShareEncryptionPathGet(req);
    case TARV_SHARE_ENC_ACTION_KEY_RENAME:
        return RenameKey(req);
    case TARV_SHARE_ENC_ACTION_DECRYPT_CLEAN:
        return RemoveEncryption(req, false);
    case TARV_SHARE_ENC_ACTION_DELETE_CLEAN:
        return RemoveEncryption(req, true);
    default:
        TARV_LOG(LOG_ERR, "Unknown action: %d", action);
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        return -1;
    }
}

// A lock or a mount between the "share_encryption_action" scripts run before and after
// it. A hook record that cannot be made skips the action.
int WithHooks(int action, TARVSHAREENCINFO *req)
{
    auto *hook = static_cast<TARVSHAREENCPLUGIN *>(calloc(1, sizeof(TARVSHAREENCPLUGIN)));
    if (hook == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    hook->action = action;
    hook->pRequest = req;
    int result = 0;
    const char *path = req->pShare != nullptr ? req->pShare->szPath : nullptr;
    TARVSHARE *read = nullptr;
    if (req->pShare == nullptr) {
        // A failed read skips the action, but the scripts after it still run and see -1.
        if (TARVShareGet(req->szShareName, &read) == 0) {
            path = read->szPath;
        } else {
            TARV_LOG(LOG_ERR, "TARVShareGet(%s) failed, tarverr=0x%04X", req->szShareName, TLIBCErrGet());
            result = -1;
        }
    }
    if (result == 0 &&
        !tarv::share::EncryptCopy(hook->szSharePath, sizeof hook->szSharePath, path != nullptr ? path : ""))
        result = -1;
    // The path may point into this record, so it is freed only after the copy into the hook.
    TARVShareFree(read);
    if (result == 0 && TARVPluginInit("share", "share_encryption_action", &hook->plugin) != 0) {
        TARV_LOG(LOG_ERR, "Fail to do plugin init" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        // The post run and the plugin exit below are reached even after a failed init.
        hook->plugin.blInit = 0;
        result = -1;
    }
    if (result == 0) {
        // A failing script before the action is logged and does not stop it.
        if (ShareEncryptPluginRun(TARV_PLUGIN_ACTION_PRE, hook) != 0)
            TARV_LOG(LOG_ERR, "Fail to execute share plugin (PRE)");
        result = RunAction(action, req);
    }

    // Keeps the action's error from being replaced by the scripts and the clean-up.
    tarv::ErrorKeep keep;
    hook->result = result;
    if (ShareEncryptPluginRun(TARV_PLUGIN_ACTION_POST, hook) != 0)
        TARV_LOG(LOG_ERR, "Fail to execute share plugin (POST)");
    if (TARVPluginExit(&hook->plugin) != 0)
        TARV_LOG(LOG_ERR, "Fail to do plugin exit" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
    free(hook);
    return result;
}

}  // namespace

int TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION action, TARVSHAREENCINFO *pRequest)
{
    // An error code left by an earlier call must not be taken for one from this call.
    TLIBCErrSetCode(0);
    if (pRequest == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Key, backup and export paths are built from the name: it must not lead out of their
    // folders.
    if (std::memchr(pRequest->szShareName, '\0', sizeof pRequest->szShareName) == nullptr ||
        (pRequest->szShareName[0] != '\0' && !tarv::share::EncryptNameUsable(pRequest->szShareName))) {
        // The name may lack a terminating NUL, so the precision bounds what is printed.
        TARV_LOG(LOG_ERR, "Invaild Argument (share name)=[%.*s]", static_cast<int>(sizeof pRequest->szShareName),
                 pRequest->szShareName);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Building strings can throw when memory runs out; the caller then gets -1 instead of an
    // exception.
    return tarv::OrOutOfMemory(-1, [&] {
        if (action == TARV_SHARE_ENC_ACTION_LOCK || action == TARV_SHARE_ENC_ACTION_MOUNT)
            return WithHooks(action, pRequest);
        return RunAction(action, pRequest);
    });
}
