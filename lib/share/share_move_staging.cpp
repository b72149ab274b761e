/*
 * Builds the staging path for a share move and compares folder paths by a normalised spelling.
 */
#include <string>

#include "share/share_internal.h"
#include "tarv/share.h"

namespace tarv::share {

int MoveStagingPath(const char *dst, std::string *staging, std::string *parent)
{
    char volume[4096];
    char base[492];
    if (ShareMoveVolumePathGet(dst, volume, sizeof volume) != 0 || ShareMoveBaseNameGet(dst, base, sizeof base) != 0)
        return -1;
    // With volume part "/volume2" and base name "docs", staging is "/volume2/@tmp/docs".
    const std::string tmp = std::string(volume) + "/@tmp";
    *staging = tmp + "/" + base;
    if (parent != nullptr)
        *parent = tmp;
    return 0;
}

namespace {

std::string Normal(const char *path)
{
    std::string out;
    for (const char *p = path; *p != '\0'; ++p) {
        if (*p == '/' && !out.empty() && out.back() == '/')
            continue;
        out += *p;
    }
    // "/volume1//a/" becomes "/volume1/a"; the size test keeps a lone "/" from becoming empty.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

}  // namespace

bool SameFolderPath(const char *a, const char *b) { return Normal(a) == Normal(b); }

}  // namespace tarv::share
