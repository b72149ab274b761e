#define TARV_SOURCE_NAME "updater_lib"

#include "common/log.h"
#include "password_forms.h"

#include <syslog.h>

#include <cstring>
#include <vector>

#include "tarv/crypt.h"
#include "tarv/encoding.h"

namespace updater::steps {

bool OldScrambledToEncrypted(const char *text, char *out, int cbOut)
{
    const int len = static_cast<int>(strlen(text));
    std::vector<unsigned char> decoded(static_cast<size_t>(len) + 1, 0);
    int cbDecoded = len;
    if (TARVEncodingBase64Decode(text, len, decoded.data(), &cbDecoded) != 1) {
        TARV_LOG(LOG_ERR, "TARVEncodingBase64Decode failed");
        return false;
    }
    // One byte more than the password, so that the zeroed output ends in its NUL.
    std::vector<unsigned char> plain(static_cast<size_t>(cbDecoded) + 1, 0);
    int cbPlain = static_cast<int>(plain.size());
    if (TARVBufCrypt(decoded.data(), cbDecoded, plain.data(), &cbPlain) != 0 ||
        memchr(plain.data(), '\0', static_cast<size_t>(cbDecoded)) != nullptr ||
        TLIBCryptSzEncrypt(reinterpret_cast<const char *>(plain.data()), out, cbOut) == nullptr) {
        // A password with a NUL inside cannot be a text any more; it is left as stored.
        TARV_LOG(LOG_ERR, "TLIBCryptSzEncrypt failed");
        explicit_bzero(plain.data(), plain.size());
        return false;
    }
    explicit_bzero(plain.data(), plain.size());
    return true;
}

}  // namespace updater::steps
