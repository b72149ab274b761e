#include <sys/stat.h>
#include <syslog.h>

#include <cstdint>
#include <string>

#include "common/log.h"
#include "share/share_encryption_steps.h"
#include "share/share_internal.h"
#include "share/share_steps.h"
#include "tarv/error.h"
#include "tarv/proc.h"
#include "tarv/share.h"

namespace tarv::share::encryption {

namespace {

constexpr char kMountTool[] = "/usr/tarv/sbin/mount.ecryptfs";
constexpr uint32_t kEncryptBits = TARV_SHARE_STATUS_LOCKED | TARV_SHARE_STATUS_ENCRYPTED;

// A folder the mount needs, made when it is missing.
bool MountFolderReady(const char *path)
{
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
        chmod(path, 0777);
    }
    return true;
}

// The encryption folder mounted on the share path. The pass phrase reaches the mount
// program on its standard input, never on its command line or in its environment.
bool MountLower(const TARVSHAREENCINFO *req, TARVSHARE *s)
{
    s->lenEncKey = s->lenEncKey == 16 ? 16 : 32;
    const std::string options = "key=passphrase:passphrase_passwd_fd=0,ecryptfs_cipher=aes,ecryptfs_key_bytes=" +
                                std::to_string(s->lenEncKey) +
                                ",ecryptfs_passthrough=n,no_sig_cache,ecryptfs_enable_filename_crypto=y";
    std::string input = std::string("passphrase_passwd=") + req->szPassphrase + "\n";
    WipeOnExit wipeInput{input};
    const int status =
        EncryptToolRun({kMountTool, req->szEncPath, s->szPath, "-o", options}, &input, nullptr, kEncryptToolTimeoutMs);
    // A share whose mount failed stays locked: its plain folder must not take data.
    if (status != 0) {
        TARV_LOG(LOG_ERR, "decrypt(%s) failed.", req->szShareName);
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return false;
    }
    return true;
}

// A share still stored as locked: its data must not stay readable.
void Unmount(const TARVSHARE *s)
{
    if (EncryptToolRun({"/bin/umount", "-fk", s->szPath}, nullptr, nullptr, kEncryptToolTimeoutMs) != 0)
        TARV_LOG(LOG_ERR, "umount(%s) failed", s->szPath);
}

// The share unlocked, and stored so when the action read it.
bool StoreUnlocked(TARVSHAREENCINFO *req, const EncryptShare &share)
{
    TARVSHARE *s = share.get();
    s->status &= ~static_cast<uint32_t>(TARV_SHARE_STATUS_LOCKED);
    if (share.WasRead() && TARVShareSet(req->szShareName, s, nullptr) != 0) {
        TARV_LOG(LOG_ERR, "TARVShareSet(%s) failed, tarverr=0x%04X", req->szShareName, TLIBCErrGet());
        return false;
    }
    return true;
}

}  // namespace

int Mount(TARVSHAREENCINFO *req)
{
    if (!HasName(req))
        return -1;
    EncryptShare share(req);
    if (!share.WasRead()) {
        req->pShare->lenEncKey = req->lenKey;
    } else if (!share.Load()) {
        TARV_LOG(LOG_ERR, "TARVShareGet(%s) failed, tarverr=0x%04X", req->szShareName, TLIBCErrGet());
        return -1;
    }
    TARVSHARE *s = share.get();
    if ((s->status & kEncryptBits) != kEncryptBits) {
        TARV_LOG(LOG_INFO, "[%s] is not an encrypted share.", req->szShareName);
        return 0;
    }
    StepList steps;
    steps.Add("verify key", [&] {
        if (KeyVerify(req) == 0)
            return true;
        TARV_LOG(LOG_DEBUG, "KeyVerify failed.");
        return false;
    });
    steps.Add("find encryption folder", [&] { return EncryptionPathFound(req); });
    steps.Add("make folders", [&] { return MountFolderReady(req->szEncPath) && MountFolderReady(s->szPath); });
    steps.Add("mount", [&] { return MountLower(req, s); }, [&] { Unmount(s); });
    steps.Add("store unlocked", [&] { return StoreUnlocked(req, share); });
    return steps.Run("share mount") ? 0 : -1;
}

}  // namespace tarv::share::encryption
