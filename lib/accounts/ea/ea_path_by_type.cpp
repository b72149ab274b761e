/*
 * Writes a metadata path into the caller's buffer: kind 0 is left to EAPath, kind 1 is built here
 * from szPath alone, with szStream only checked for null.
 */
#include <cerrno>
#include <cstring>

#include "tarv/ea_path.h"
#include "tarv/error.h"

int TARVEAPathByType(int layout, const char *szPath, const char *szStream, char *szOut, int cbOut, int kind)
{
    if (szPath == nullptr || szStream == nullptr || kind < 0 || kind > 1) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (kind == 0)
        return EAPath(layout, szPath, szStream, szOut, cbOut);
    // The side file sits beside the file, so the old per-file layout has none.
    if (szOut == nullptr || cbOut <= 0 || layout == 0 || szPath[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    size_t len = strlen(szPath);
    if (szPath[len - 1] == '/')
        --len;
    // Two bytes for "._" and one for the terminator: a path of 10 bytes needs a buffer of 13.
    const size_t need = len + 3;
    if (need > static_cast<size_t>(cbOut) || need > 4096) {
        TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(szOut, "._", 2);
    memcpy(szOut + 2, szPath, len);
    szOut[len + 2] = '\0';
    return 0;
}
