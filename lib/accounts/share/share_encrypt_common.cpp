// Helpers of the share-encryption actions and key functions.
#include <stdlib.h>
#include <syslog.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/log.h"
#include "proc/tool.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace tarv::share {

namespace {

// Key files and exported keys of every appliance are wrapped with this salt; it is the
// default of the setting and must stay as it is.
constexpr char kBuiltInSalt[] = "tRvXm4Qz";
constexpr size_t kSaltChars = 8;

// The alphabet that crypt accepts in a salt; a '$' in it would end the salt early.
bool IsSaltChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '/';
}

}  // namespace

// Gives "$1$", the MD5 scheme of crypt, followed by the eight salt characters. An unset or empty
// setting means the built-in salt, but an invalid one gives an empty string, which the caller has
// to check for.
std::string ShareEncryptSalt()
{
    // secure_getenv gives null in a set-user-ID program, so the built-in salt applies there.
    const char *setting = secure_getenv("TARV_SHARE_ENCRYPT_SALT");
    const char *chars = (setting != nullptr && setting[0] != '\0') ? setting : kBuiltInSalt;
    // The length is checked first, so the loop does not read past the end of a short setting.
    bool valid = std::strlen(chars) == kSaltChars;
    for (size_t i = 0; valid && i < kSaltChars; ++i)
        valid = IsSaltChar(chars[i]);
    if (!valid) {
        TARV_LOG(LOG_ERR, "TARV_SHARE_ENCRYPT_SALT must be %zu characters of [./0-9A-Za-z]", kSaltChars);
        return {};
    }
    return std::string("$1$") + chars;
}

// The name becomes the last part of the key file path, where "." and ".." would mean a directory.
bool EncryptNameUsable(const char *name)
{
    return name != nullptr && BlTLIBIsShareName(name) == 1 && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

bool EncryptCopy(char *buf, size_t cb, const std::string &text)
{
    // Equal sizes fail too, because the terminating null needs a byte: 8 characters need a buffer
    // of 9. On failure the buffer is left unchanged.
    if (text.size() >= cb) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return false;
    }
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return true;
}

// A path already in the request is kept, but the share name must be usable even then.
bool EncryptKeyFileComplete(TARVSHAREENCINFO *req)
{
    if (!EncryptNameUsable(req->szShareName)) {
        TARV_LOG(LOG_ERR, "Invaild Argument (share name)=[%s]", req->szShareName);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return false;
    }
    if (req->szKeyFilePath[0] != '\0')
        return true;
    return EncryptCopy(req->szKeyFilePath, sizeof req->szKeyFilePath,
                       std::string(TARV_SHARE_ENC_KEY_DIR) + "/" + req->szShareName);
}

int EncryptToolRun(const std::vector<std::string> &argv, const std::string *input, std::string *out, int timeoutMs)
{
    proc::ToolSpec spec;
    spec.argv = argv;
    spec.input = input;
    spec.out = out != nullptr ? proc::ToolOut::kCapture : proc::ToolOut::kNull;
    spec.timeoutMs = timeoutMs;
    proc::RunResult r = proc::RunTool(spec);
    if (out != nullptr)
        *out = std::move(r.out);
    return r.status;
}

// Only a record that Load read is freed; one given by the caller stays the caller's. The request's
// pointer is cleared first so that it does not dangle.
EncryptShare::~EncryptShare()
{
    if (read_ != nullptr) {
        req_->pShare = nullptr;
        TARVShareFree(read_);
    }
}

bool EncryptShare::Load()
{
    if (given_ || read_ != nullptr)
        return true;
    if (TARVShareGet(req_->szShareName, &read_) != 0) {
        // A failed read may still have set the pointer; it is nulled after the free so that the
        // destructor does not free it again.
        TARVShareFree(read_);
        read_ = nullptr;
        return false;
    }
    req_->pShare = read_;
    return true;
}

}  // namespace tarv::share
