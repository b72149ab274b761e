/*
 * Builds the "@eaDir" path that belongs to a file from the text of its path alone, without
 * touching the disk. For "/a/b.txt", layout 0 gives "/a/@eaDir/b.txt" and other layouts give
 * "/a/@eaDir".
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"

int TARVEADirPath(int layout, const char *szPath, char *szOut, int cbOut)
{
    if (szPath == nullptr || szOut == nullptr || szPath[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        errno = ENOENT;
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::string path(szPath);
        if (path.back() == '/')
            path.pop_back();
        // Counted in the layout-0 form whatever the layout; a buffer of no size fails it.
        const size_t need = path.size() + 8;
        // The 8 covers "@eaDir", a slash and the closing NUL: "/a/b.txt" needs 16 bytes, exactly
        // what its layout-0 result fills.
        if (cbOut <= 0 || need > static_cast<size_t>(cbOut) || need > 4096) {
            TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
            errno = ENAMETOOLONG;
            return -1;
        }
        const auto slash = path.rfind('/');
        std::string out = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        out += "@eaDir";
        if (layout == 0)
            out += "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
        memcpy(szOut, out.c_str(), out.size() + 1);
        return 0;
    });
}
