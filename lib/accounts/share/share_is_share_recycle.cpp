/*
 * Decides whether a path is a share's recycle folder or lies below one. The share is looked up
 * from the path and its root cut off; the rest is then matched at the top, and in a "homes" share
 * also inside a user's folder.
 */
#include <cstring>
#include <string_view>

#include "tarv/error.h"
#include "tarv/share.h"

namespace {

bool IsRecycle(std::string_view rest)
{
    // The ninth character must end the name: "#recycle/a" matches, "#recycled" does not.
    return rest.substr(0, 8) == "#recycle" && (rest.size() == 8 || rest[8] == '/');
}

}  // namespace

int TARVShareIsShareRecycle(const char *szPath)
{
    if (szPath == nullptr || strlen(szPath) <= 1 || szPath[0] != '/') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    TARVSHARE *share = nullptr;
    if (TARVShareGetByAttrStr(szPath, 1, &share) != 0) {
        TARVShareFree(share);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // This view points into szPath, not into the record, so it stays valid after the free below.
    std::string_view rest(szPath + strlen(share->szPath));
    const bool homes = strncmp(share->szName, "homes", 5) == 0;
    TARVShareFree(share);
    if (!rest.empty() && rest[0] == '/')
        rest.remove_prefix(1);
    if (IsRecycle(rest))
        return 1;
    if (!homes)
        return 0;
    if (rest.substr(0, 4) == "@DH-") {
        // A domain user's home: @DH-<domain>/<n>/<user>/#recycle
        std::string_view after = rest;
        int slashes = 0;
        // Three cuts turn "@DH-corp/3/ann/#recycle" into "#recycle".
        while (slashes < 3) {
            const auto slash = after.find('/');
            if (slash == std::string_view::npos)
                break;
            after.remove_prefix(slash + 1);
            ++slashes;
        }
        if (slashes == 3 && IsRecycle(after))
            return 1;
    }
    // One user's home folder: <user>/#recycle
    const auto slash = rest.find('/');
    return slash != std::string_view::npos && IsRecycle(rest.substr(slash + 1)) ? 1 : 0;
}
