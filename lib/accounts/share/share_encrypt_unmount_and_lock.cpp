/*
 * Takes a decrypted share out of use: unmounts it, confirms by the mount table that nothing is
 * left on its path, clears the keys, tidies the mount folder and marks the share as locked. The
 * order matters, since the locked status must not be set while the data can still be read. A
 * failed tidy-up does not stop the lock, but a remaining mount does.
 */
#include <syslog.h>

#include <cerrno>

#include "common/error_keep.h"
#include "common/log.h"
#include "fs/mount_table.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace {

// Whether something is still mounted on the path; a mount table that cannot be read
// counts as mounted, since the data might still be reachable.
bool StillMounted(const char *path)
{
    tarv::fs::MountTable table;
    if (!table.IsOpen())
        return true;
    while (const struct mntent *m = table.Next())
        if (tarv::share::SameFolderPath(m->mnt_dir, path))
            return true;
    return false;
}

int Lock(TARVSHAREENCINFO *req)
{
    if (req == nullptr || req->szShareName[0] == '\0' || !tarv::share::EncryptNameUsable(req->szShareName)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::share::EncryptShare share(req);
    if (!share.Load()) {
        TARV_LOG(LOG_ERR, "TARVShareGet(%s) failed, tarverr=0x%04X", req->szShareName, TLIBCErrGet());
        return -1;
    }
    TARVSHARE *s = share.get();
    constexpr uint32_t kBits = TARV_SHARE_STATUS_LOCKED | TARV_SHARE_STATUS_ENCRYPTED;
    // Only encrypted without locked goes on. A share with both bits is locked already and one
    // without the encrypted bit has nothing to lock; both return 0, so locking twice succeeds.
    if ((s->status & kBits) != TARV_SHARE_STATUS_ENCRYPTED) {
        TARV_LOG(LOG_INFO, "[%s] is not a decrypted share.", req->szShareName);
        return 0;
    }
    if (s->szPath == nullptr || s->szPath[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The outcome of umount is only logged, and only when negative; the mount table check below
    // decides whether the lock goes on.
    if (tarv::share::EncryptToolRun({"/bin/umount", "-fk", s->szPath}, nullptr, nullptr,
                                    tarv::share::kEncryptToolTimeoutMs) < 0)
        TARV_LOG(LOG_ERR, "umount(%s) failed. errno=%d/%m", s->szPath, errno);
    // A share whose data is still readable is not locked.
    if (StillMounted(s->szPath)) {
        TARV_LOG(LOG_ERR, "[%s] is still mounted on %s", req->szShareName, s->szPath);
        TLIBC_ERR_SET(TLIB_ERR_SHARE_MOUNTED);
        return -1;
    }
    {
        // The keys and the empty folder are tidied; their failures only log.
        tarv::ErrorKeep keep;
        if (tarv::share::EncryptToolRun({"/usr/tarv/sbin/keyctl", "clear", "@u"}, nullptr, nullptr,
                                        tarv::share::kEncryptToolTimeoutMs) < 0)
            TARV_LOG(LOG_ERR, "encrypt(%s) failed. errno=%d/%m", s->szPath, errno);
        // This must follow the mount check: the folder is now the plain one underneath, which is
        // removed if empty or else moved aside with its contents.
        ShareEncryptMountPathClean(s->szPath, req->szShareName);
    }
    // The status changes in the record in either case, but is stored only if the record was read
    // here. A caller that brought its own record finds the bit set there and has to store it.
    s->status |= TARV_SHARE_STATUS_LOCKED;
    if (share.WasRead() && TARVShareSet(req->szShareName, s, nullptr) != 0) {
        TARV_LOG(LOG_ERR, "TARVShareSet(%s) failed, tarverr=0x%04X", req->szShareName, TLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace

int ShareEncryptUnmountAndLock(TARVSHAREENCINFO *pRequest)
{
    return tarv::OrOutOfMemory(-1, [&] { return Lock(pRequest); });
}
