/*
 * Searches a folder for the first entry of the form "<share name>@<time>" whose name part equals
 * szName regardless of case, and copies its bare file name, without the folder, to szBuf. The
 * result is 1 for a match, 0 for none and -1 for an error.
 */
#include <dirent.h>
#include <syslog.h>

#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/share.h"
#include "tarv/unicode.h"

int ShareEncryptKeyFileFind(const char *szFolder, const char *szName, char *szBuf, int cbBuf)
{
    if (szFolder == nullptr || szName == nullptr || szBuf == nullptr || cbBuf < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::DirPtr dir(opendir(szFolder));
    if (!dir) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        TARV_LOG(LOG_ERR, "can't open dir [%s]" TLIBC_ERR_FMT, szFolder, TLIBC_ERR_ARGS);
        return -1;
    }
    while (const struct dirent *entry = readdir(dir.get())) {
        // "<share name>@<time>": the name part ends at the first "@", and both parts are
        // there.
        const char *at = std::strchr(entry->d_name, '@');
        if (at == nullptr || at == entry->d_name || at[1] == '\0')
            continue;
        char namePart[sizeof entry->d_name];
        const size_t n = static_cast<size_t>(at - entry->d_name);
        std::memcpy(namePart, entry->d_name, n);
        namePart[n] = '\0';
        if (TLIBCUnicodeUTF8StrCaseCmp(namePart, szName) != 0)
            continue;
        // The terminator needs a byte too: a 12-byte name needs a cbBuf of at least 13. A cbBuf of
        // 0 passes the parameter check and fails here on the first match.
        if (std::strlen(entry->d_name) >= static_cast<size_t>(cbBuf)) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            return -1;
        }
        std::strcpy(szBuf, entry->d_name);
        return 1;
    }
    return 0;
}
