/*
 * Hashes a text with crypt_r under the salt from ShareEncryptSalt, so equal texts give equal
 * hashes for as long as that salt stays the same.
 */
#include <crypt.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

int ShareEncryptKeyHash(const char *szText, char *szBuf, int cbBuf)
{
    if (szText == nullptr || szBuf == nullptr || cbBuf <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Emptied first, so that a failure from here on leaves an empty string and no stale text.
    szBuf[0] = '\0';
    const std::string salt = tarv::share::ShareEncryptSalt();
    if (salt.empty()) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // crypt_r keeps the static buffer of a caller's own crypt() call intact.
    std::unique_ptr<crypt_data> data(new (std::nothrow) crypt_data());
    if (!data) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const char *hash = crypt_r(szText, salt.c_str(), data.get());
    int rc = -1;
    // crypt_r may report failure by a string that starts with "*" instead of null.
    if (hash == nullptr || hash[0] == '*' || std::strncmp(hash, salt.c_str(), salt.size()) != 0)
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
    else if (std::strlen(hash) >= static_cast<size_t>(cbBuf))
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
    else {
        std::memcpy(szBuf, hash, std::strlen(hash) + 1);
        rc = 0;
    }
    // The hash lies inside data, so the wipe has to come after the copy.
    explicit_bzero(data.get(), sizeof(crypt_data));
    return rc;
}
