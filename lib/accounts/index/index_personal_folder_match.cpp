/*
 * Tells whether a path lies in a given folder directly inside a user's home, ignoring the case of
 * the folder's name.
 */
#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "index/service_hooks.h"
#include "tarv/index.h"

int IndexPersonalFolderMatch(const char *szPath, const char *szFolder, char *szUser, int cbUser)
{
    if (szPath == nullptr || szFolder == nullptr)
        return 0;
    char homePath[PATH_MAX];
    const bool wantUser = szUser != nullptr && cbUser > 0;
    if (tarv::index::HomePathCheck(szPath, wantUser ? szUser : nullptr, wantUser ? cbUser : 0, homePath,
                                   sizeof homePath) != 1)
        return 0;
    char real[PATH_MAX];
    const std::string home = realpath(homePath, real) != nullptr ? real : homePath;
    // Only a path longer than the home folder has a folder inside it.
    const size_t skip = home.size() + 1;
    if (strlen(szPath) <= skip)
        return 0;
    // Only the length of the resolved home is used, so szPath must be spelled the same way. Home
    // "/volume1/homes/u1" gives skip 18; "Photo/a.jpg" then matches "photo", while "Photos" fails
    // at rest[5].
    const char *rest = szPath + skip;
    const size_t n = strlen(szFolder);
    if (strncasecmp(rest, szFolder, n) != 0)
        return 0;
    return rest[n] == '/' || rest[n] == '\0' ? 1 : 0;
}
