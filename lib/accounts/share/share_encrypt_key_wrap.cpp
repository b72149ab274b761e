/*
 * Wraps a share's encryption key into its key file, or into an export file, by running the wrap
 * tool. The key source decides the form of the key, the wrapping pass phrase and the target; the
 * key folder is then made ready and the tool gets both secrets on its standard input. After a
 * successful run, the key file's backup in the same folder is made, renewed or left alone, again
 * by source.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/proc.h"
#include "tarv/share.h"

namespace {

using tarv::share::WipeOnExit;

constexpr char kWrapTool[] = "/usr/tarv/sbin/ecryptfs-wrap-passphrase";
// The size of a backup that holds the verifier form of a key.
constexpr off_t kVerifierBackupBytes = 64;

// The local copy of the hash is wiped here; the caller wipes *out, as Wrap does with WipeOnExit.
bool Hash(const char *text, std::string *out)
{
    char hash[128];
    if (ShareEncryptKeyHash(text, hash, sizeof hash) != 0)
        return false;
    *out = hash;
    explicit_bzero(hash, sizeof hash);
    return true;
}

// The export file is made anew by root in a folder everybody writes: whatever stands at
// its name goes, so that the wrap tool never writes through a link planted there.
bool ExportFileCreate(const std::string &path)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        TARV_LOG(LOG_ERR, "wrap key failed.");
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return false;
    }
    // O_EXCL makes the open fail if something takes the name again after the unlink. The
    // descriptor closes on return, and the empty file with mode 0600 stays for the tool to fill.
    tarv::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        TARV_LOG(LOG_ERR, "wrap key failed.");
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return false;
    }
    return true;
}

bool KeyFolderReady()
{
    const int state = TARVShareCheckFolderState(TARV_SHARE_ENC_KEY_DIR);
    bool ready = state == 1;
    if (state == 0) {
        // Without -r, rm takes away a plain file or link in the folder's place but not a folder,
        // so mkdir decides whether the path became usable.
        TLIBCExec("/bin/rm", "-f", TARV_SHARE_ENC_KEY_DIR, nullptr, nullptr);
        ready = mkdir(TARV_SHARE_ENC_KEY_DIR, 0700) == 0;
    }
    if (!ready) {
        TARV_LOG(LOG_ERR, "Failed to create encrypt key dir.");
        TLIBC_ERR_SET(TLIB_ERR_MKDIR);
        return false;
    }
    // The key files and their backups are root's alone.
    chmod(TARV_SHARE_ENC_KEY_DIR, 0700);
    return true;
}

// The copy is named by share and time in seconds, as in "photos@1000", the form
// ShareEncryptKeyFileFind looks for. A path that does not fit means no backup, and the caller is
// not told.
void BackupKeyFile(const TARVSHAREENCINFO *req, const char *logFormat)
{
    char backup[4095];
    const int n = std::snprintf(backup, sizeof backup, "%s/%s@%ld", TARV_SHARE_ENC_KEY_DIR, req->szShareName,
                                static_cast<long>(time(nullptr)));
    if (n < 0 || static_cast<size_t>(n) >= sizeof backup)
        return;
    TLIBCExec("/bin/cp", "-f", req->szKeyFilePath, backup, nullptr);
    // The format receives file, line, share name and backup path in this order. It may use fewer,
    // since printf-style functions ignore surplus arguments, but must not change the order.
    syslog(LOG_ERR, logFormat, __FILE_NAME__, __LINE__, req->szShareName, backup);
}

// The backup of the key beside the key file: renewed from the key file where the key
// file now holds the form the backup should keep.
void KeepBackup(const TARVSHAREENCINFO *req, int source)
{
    char found[256];
    const int has = ShareEncryptKeyFileFind(TARV_SHARE_ENC_KEY_DIR, req->szShareName, found, sizeof found);
    if (has < 0)
        return;
    if (has == 1) {
        const std::string old = std::string(TARV_SHARE_ENC_KEY_DIR) + "/" + found;
        struct stat st;
        // A backup that cannot be examined counts as not verifier-sized.
        const bool verifierSized = stat(old.c_str(), &st) == 0 && st.st_size == kVerifierBackupBytes;
        // A pass phrase source renews the backup every time, a read source only when its size is
        // not 64 bytes: a 100-byte backup is replaced, a 64-byte one stays. The old one goes
        // first, because the search returns just the first match and two backups would leave the
        // choice to directory order.
        if (source == TARV_SHARE_ENC_KEYSRC_PASSPHRASE || (source == TARV_SHARE_ENC_KEYSRC_READ && !verifierSized)) {
            unlink(old.c_str());
            BackupKeyFile(req, "%s:%d share[%s] restore key file");
        }
        return;
    }
    // With no backup yet, only these two sources make one; read and import leave the folder as it
    // is.
    if (source == TARV_SHARE_ENC_KEYSRC_PASSPHRASE || source == TARV_SHARE_ENC_KEYSRC_VERIFIER)
        BackupKeyFile(req, "%s:%d first mount enc share[%s], backup key file[%s]");
}

int Wrap(TARVSHAREENCINFO *req)
{
    if (req == nullptr || req->szShareName[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!tarv::share::EncryptKeyFileComplete(req))
        return -1;
    const int source = req->keySource;
    std::string wrapping, key;
    WipeOnExit wipeWrapping{wrapping}, wipeKey{key};
    std::string target = req->szKeyFilePath;
    switch (source) {
    case TARV_SHARE_ENC_KEYSRC_PASSPHRASE:
        key = req->szPassphrase;
        break;
    case TARV_SHARE_ENC_KEYSRC_VERIFIER:
        if (!Hash(req->szPassphrase, &key))
            return -1;
        break;
    case TARV_SHARE_ENC_KEYSRC_READ:
        // The key is verified before anything is written, so a failed check leaves the key file as
        // it was.
        if (KeyVerify(req) != 0 || !Hash(req->szPassphrase, &key))
            return -1;
        break;
    case TARV_SHARE_ENC_KEYSRC_IMPORT:
        key = req->szPassphrase;
        // An export is wrapped with the salt itself, not with a hash of the share name, so opening
        // it does not depend on what the share is called.
        wrapping = tarv::share::ShareEncryptSalt();
        if (wrapping.empty()) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        target = std::string(TARV_SHARE_ENC_EXPORT_PREFIX) + req->szShareName;
        break;
    default:
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        return -1;
    }
    // Still empty for every source but import: the key file opens with the hash of its share's
    // name, which is why RenameKey has to wrap it again.
    if (wrapping.empty() && !Hash(req->szShareName, &wrapping))
        return -1;

    if (!KeyFolderReady())
        return -1;
    if (source == TARV_SHARE_ENC_KEYSRC_IMPORT && !ExportFileCreate(target))
        return -1;
    // The tool reads two lines, the key and then the wrapping pass phrase; swapping them would
    // wrap the wrong secret.
    std::string input = key + "\n" + wrapping + "\n";
    WipeOnExit wipeInput{input};
    const int status = tarv::share::EncryptToolRun({kWrapTool, target}, &input, nullptr,
                                                   tarv::share::kEncryptToolTimeoutMs);
    if (status != 0) {
        TARV_LOG(LOG_ERR, "wrap key failed.");
        // A negative status leaves the error code as it stands; only a positive one is recorded as
        // TLIB_ERR_EXEC.
        if (status > 0)
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
        if (source == TARV_SHARE_ENC_KEYSRC_IMPORT)
            unlink(target.c_str());
        return -1;
    }
    // The wrap has succeeded by now, and trouble with the backup does not change the result.
    KeepBackup(req, source);
    return 0;
}

}  // namespace

int ShareEncryptKeyWrap(TARVSHAREENCINFO *pRequest)
{
    return tarv::OrOutOfMemory(-1, [&] { return Wrap(pRequest); });
}
