/*
 * Tells whether a path is, or lies in, a given folder directly under a user's home, ignoring case
 * in the folder name.
 */
#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarv/index.h"
#include "tarv/service_home.h"

int IndexPersonalFolderMatch(const char *szPath, const char *szFolder, char *szUser, int cbUser)
{
    if (szPath == nullptr || szFolder == nullptr)
        return 0;
    TARV_SERVICE_HOME_CHECK_RESULT *result = nullptr;
    const int r = TARVServiceHomePathCheck(szPath, 1, 1, &result);
    if (r != 1 || result == nullptr) {
        TARVServiceHomeCheckResultFree(result);
        return 0;
    }
    // Filled as soon as the home is known, so szUser can be set even when the result is 0.
    if (szUser != nullptr && cbUser > 0)
        snprintf(szUser, static_cast<size_t>(cbUser), "%s", result->szUserName);
    char real[PATH_MAX];
    const std::string home = realpath(result->szHomePath, real) != nullptr ? real : result->szHomePath;
    TARVServiceHomeCheckResultFree(result);
    // Only a path longer than the home folder has a folder inside it.
    const size_t skip = home.size() + 1;
    if (strlen(szPath) <= skip)
        return 0;
    // With the home "/homes/ann" skip is 11, so "/homes/ann/Photo/a" leaves "Photo/a". The folder
    // "photo" matches that, but not "Photos", where an 's' follows the 5 compared characters.
    const char *rest = szPath + skip;
    const size_t n = strlen(szFolder);
    if (strncasecmp(rest, szFolder, n) != 0)
        return 0;
    return rest[n] == '/' || rest[n] == '\0' ? 1 : 0;
}
