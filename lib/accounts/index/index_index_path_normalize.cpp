/*
 * Gives a path the spelling the library checks work on: relative paths are joined to the working
 * directory, and paths through the homes service folder are resolved.
 */
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarv/index.h"

// Returns szPath itself when nothing had to change, so callers must use the result and not szOut.
// In the working directory "/volume1/photo", "./a.jpg" gives "/volume1/photo/a.jpg".
const char *IndexIndexPathNormalize(const char *szPath, char *szOut, int cbOut)
{
    if (szPath == nullptr || szOut == nullptr || cbOut <= 0)
        return nullptr;
    const char *use = szPath;
    bool written = false;
    if (szPath[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) != nullptr) {
            const char *rel = strlen(szPath) > 2 && strncmp(szPath, "./", 2) == 0 ? szPath + 2 : szPath;
            const int n = snprintf(szOut, static_cast<size_t>(cbOut), "%s/%s", cwd, rel);
            // A joined path that does not fit is not used cut.
            if (n < 0 || n >= cbOut)
                return nullptr;
            use = szOut;
            written = true;
        }
    }
    constexpr char kHomes[] = "/var/services/homes/";
    if (strncmp(use, kHomes, sizeof kHomes - 1) == 0) {
        char real[PATH_MAX];
        // If resolving fails or the result is too long for szOut, the unresolved path stays in
        // use.
        if (realpath(use, real) != nullptr && strlen(real) < static_cast<size_t>(cbOut)) {
            memmove(szOut, real, strlen(real) + 1);
            written = true;
        }
    }
    return written ? szOut : szPath;
}
