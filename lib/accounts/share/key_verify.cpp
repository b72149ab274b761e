/*
 * Checks an encrypted share's pass phrase against its wrapped key file, or reads the key out of
 * that file. The request's key source picks the wrapping secret, what happens when the file is
 * missing, and what the unwrapped text is compared with. An import runs the check twice: first to
 * unwrap the imported file, then to test its text against the share's own key. The request is
 * changed along the way, so callers can find a different key source, path or pass phrase in it
 * afterwards.
 */
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace {

using tarv::share::WipeOnExit;

constexpr char kUnwrapTool[] = "/usr/tarv/sbin/ecryptfs-unwrap-passphrase";

// The key text of the unwrap tool's output: its second line, without the newline. false
// when the output has no such line.
bool SecondLine(const std::string &out, std::string *text)
{
    // For "x\nabc\n" the first newline is at 1 and the next at 5, so three characters from 2 on
    // give "abc". A last line without a newline is taken to its end.
    const size_t first = out.find('\n');
    if (first == std::string::npos || first + 1 >= out.size())
        return false;
    const size_t end = out.find('\n', first + 1);
    text->assign(out, first + 1, end == std::string::npos ? std::string::npos : end - first - 1);
    return !text->empty();
}

int Verify(TARVSHAREENCINFO *req)
{
    if (req == nullptr || req->szShareName[0] == '\0' || req->keySource < TARV_SHARE_ENC_KEYSRC_AUTO ||
        req->keySource > TARV_SHARE_ENC_KEYSRC_IMPORT) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!tarv::share::EncryptKeyFileComplete(req))
        return -1;

    if (req->keySource == TARV_SHARE_ENC_KEYSRC_AUTO) {
        tarv::share::EncryptShare share(req);
        if (!share.Load()) {
            TARV_LOG(LOG_ERR, "ShareGet(%s) failed, tarverr=0x%04X", req->szShareName, TLIBCErrGet());
            return -1;
        }
        // AUTO is settled here from the share's auto-decrypt bit, so the switch at the end sees
        // only the other sources.
        req->keySource = (share.get()->status & TARV_SHARE_STATUS_AUTODECRYPT) != 0 ? TARV_SHARE_ENC_KEYSRC_PASSPHRASE
                                                                                   : TARV_SHARE_ENC_KEYSRC_VERIFIER;
    }
    const int source = req->keySource;

    // An exported key is wrapped with the salt itself, a share's key file with the hash
    // of the share's name.
    std::string wrapping;
    // Set up before the string is filled, so that each return below leaves no secret behind in it.
    WipeOnExit wipeWrapping{wrapping};
    if (source == TARV_SHARE_ENC_KEYSRC_IMPORT) {
        wrapping = tarv::share::ShareEncryptSalt();
        if (wrapping.empty()) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
    } else {
        char hash[128];
        if (ShareEncryptKeyHash(req->szShareName, hash, sizeof hash) != 0)
            return -1;
        wrapping = hash;
        // The guard covers only the string, so the stack buffer has to be cleared by hand.
        explicit_bzero(hash, sizeof hash);
    }

    struct stat st;
    // Only ENOENT counts as a missing file. Other stat errors, and a missing import file, go on to
    // the unwrap tool, whose result then decides.
    if (stat(req->szKeyFilePath, &st) != 0 && errno == ENOENT) {
        if (source == TARV_SHARE_ENC_KEYSRC_READ) {
            TARV_LOG(LOG_ERR, "%s not found", req->szKeyFilePath);
            TLIBC_ERR_SET(TLIB_ERR_ENC_KEY_MISSING);
            return -1;
        }
        if (source != TARV_SHARE_ENC_KEYSRC_IMPORT) {
            // A share without its key yet gets it from the pass phrase; the key counts as
            // verified only once it is stored.
            TARV_LOG(LOG_ERR, "%s not found!", req->szKeyFilePath);
            return ShareEncryptKeyWrap(req);
        }
    }

    std::string input = wrapping + "\n";
    std::string out;
    std::string key;
    WipeOnExit wipeInput{input}, wipeOut{out}, wipeKey{key};
    const int status = tarv::share::EncryptToolRun({kUnwrapTool, req->szKeyFilePath}, &input, &out,
                                                   tarv::share::kEncryptToolTimeoutMs);
    if (status < 0) {
        TARV_LOG(LOG_ERR, "popen failed.");
        return -1;
    }
    // The length limit leaves room for the terminating null when the key is copied into
    // szPassphrase below.
    if (status != 0 || !SecondLine(out, &key) || key.size() >= sizeof req->szPassphrase) {
        const int err = errno;
        TLIBC_ERR_SET(TLIB_ERR_ENC_KEY_MISMATCH);
        TARV_LOG(LOG_ERR, "output error [%s]. error=[%d/%m]", req->szKeyFilePath, err);
        return -1;
    }

    switch (source) {
    case TARV_SHARE_ENC_KEYSRC_PASSPHRASE:
    case TARV_SHARE_ENC_KEYSRC_VERIFIER: {
        std::string expected = req->szPassphrase;
        WipeOnExit wipeExpected{expected};
        // For this source the file holds the hash of the pass phrase, so the hash is what must
        // match.
        if (source == TARV_SHARE_ENC_KEYSRC_VERIFIER) {
            char hash[128];
            if (ShareEncryptKeyHash(req->szPassphrase, hash, sizeof hash) != 0)
                return -1;
            expected = hash;
            explicit_bzero(hash, sizeof hash);
        }
        if (expected != key) {
            TLIBC_ERR_SET(TLIB_ERR_ENC_KEY_MISMATCH);
            return -1;
        }
        TLIBCErrSetCode(0);
        return 0;
    }
    case TARV_SHARE_ENC_KEYSRC_READ:
        std::memcpy(req->szPassphrase, key.c_str(), key.size() + 1);
        return 0;
    default:
        // An imported key: its text is the pass phrase, checked against the share's own
        // key file.
        std::memcpy(req->szPassphrase, key.c_str(), key.size() + 1);
        // The imported file is deleted once its text is in the request, whatever the second pass
        // finds. The path is emptied to keep that pass off the deleted file, and AUTO resolves to
        // a comparing source, so the recursion goes one level deep.
        unlink(req->szKeyFilePath);
        req->szKeyFilePath[0] = '\0';
        req->keySource = TARV_SHARE_ENC_KEYSRC_AUTO;
        return Verify(req);
    }
}

}  // namespace

int KeyVerify(TARVSHAREENCINFO *pRequest)
{
    return tarv::OrOutOfMemory(-1, [&] { return Verify(pRequest); });
}
