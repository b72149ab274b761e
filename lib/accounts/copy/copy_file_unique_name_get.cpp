/*
 * Finds an unused name beside szPath by putting a number before the extension and trying
 * candidates in order with stat. The name is only reported, not created or reserved.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/log.h"
#include "copy_internal.h"
#include "tarv/error.h"

int CopyFileUniqueNameGet(const char *szPath, char *szOut, int cbOut)
{
    if (szPath == nullptr || szOut == nullptr || cbOut <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::string stem(szPath), ext;
        const size_t slash = stem.rfind('/');
        const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
        // The dot must lie past the first character of the last component: "/a.b/c" has no
        // extension, and "/d/x.tar.gz" gives "/d/x.tar (1).gz".
        const size_t dot = stem.rfind('.');
        // A leading dot (".profile") is part of the name, not an extension.
        const bool hasExt = dot != std::string::npos && dot > nameAt;
        if (hasExt) {
            ext = stem.substr(dot + 1);
            stem.resize(dot);
        }
        for (int n = 1; n <= 98; ++n) {
            const int len = hasExt ? snprintf(szOut, static_cast<size_t>(cbOut), "%s (%d).%s", stem.c_str(), n, ext.c_str())
                                   : snprintf(szOut, static_cast<size_t>(cbOut), "%s (%d)", stem.c_str(), n);
            // snprintf returns the untruncated length, so a length equal to cbOut has already lost
            // its last character to the terminator.
            if (len < 0 || len >= cbOut) {
                szOut[0] = '\0';
                TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
                return -1;
            }
            struct stat st{};
            // Another stat failure, such as EACCES, counts as taken.
            if (stat(szOut, &st) != 0 && errno == ENOENT)
                return 0;
        }
        TLIBC_ERR_SET(TLIB_ERR_COPY_NAME_TAKEN);
        return -1;
    });
}
