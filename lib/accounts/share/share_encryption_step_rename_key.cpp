#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/log.h"
#include "share/share_encryption_steps.h"
#include "share/share_internal.h"
#include "share/share_steps.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/share.h"

namespace tarv::share::encryption {

namespace {

constexpr char kRewrapTool[] = "/usr/tarv/sbin/ecryptfs-rewrap-passphrase";

// The key file wrapped again, from one wrapping pass phrase to another.
bool Rewrap(const std::string &keyFile, const std::string &fromPass, const std::string &toPass)
{
    std::string input = fromPass + "\n" + toPass + "\n";
    WipeOnExit wipe{input};
    const int status = EncryptToolRun({kRewrapTool, keyFile}, &input, nullptr, kEncryptToolTimeoutMs);
    if (status > 0)
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
    if (status != 0)
        TARV_LOG(LOG_ERR, "rewrap key failed.");
    return status == 0;
}

// The wrapping pass phrases of two share names.
bool WrapPasses(const char *oldName, const char *newName, std::string *from, std::string *to)
{
    char oldPass[128], newPass[128];
    const bool ok = ShareEncryptKeyHash(oldName, oldPass, sizeof oldPass) == 0 &&
                    ShareEncryptKeyHash(newName, newPass, sizeof newPass) == 0;
    if (ok) {
        *from = oldPass;
        *to = newPass;
    }
    explicit_bzero(oldPass, sizeof oldPass);
    explicit_bzero(newPass, sizeof newPass);
    return ok;
}

}  // namespace

// The request names the new share name, its record is the old share: the key file opens
// with the new name's pass phrase under the new name. Backups keep their old names.
int RenameKey(TARVSHAREENCINFO *req)
{
    if (req->pShare == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!HasName(req))
        return -1;
    const char *oldName = req->pShare->szName;
    if (!EncryptNameUsable(oldName)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (std::strcmp(oldName, req->szShareName) == 0)
        return 0;
    const std::string oldKey = std::string(TARV_SHARE_ENC_KEY_DIR) + "/" + oldName;
    const std::string newKey = std::string(TARV_SHARE_ENC_KEY_DIR) + "/" + req->szShareName;
    if (!EncryptCopy(req->szKeyFilePath, sizeof req->szKeyFilePath, oldKey))
        return -1;
    std::string from, to;
    WipeOnExit wipeFrom{from}, wipeTo{to};
    if (!WrapPasses(oldName, req->szShareName, &from, &to))
        return -1;

    StepList steps;
    // Undone, the key file opens with the old name again, under which it stays.
    steps.Add("rewrap key", [&] { return Rewrap(oldKey, from, to); }, [&] { Rewrap(oldKey, to, from); });
    steps.Add("rename key", [&] {
        if (TLIBCFileRename(oldKey.c_str(), newKey.c_str()) == 0)
            return true;
        TARV_LOG(LOG_ERR, "Rename [%s] to [%s] failed, errno=%d/%m", oldKey.c_str(), newKey.c_str(), errno);
        TLIBC_ERR_SET(TLIB_ERR_RENAME);
        return false;
    });
    return steps.Run("share key rename") ? 0 : -1;
}

}  // namespace tarv::share::encryption
