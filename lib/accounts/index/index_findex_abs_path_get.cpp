/*
 * Makes a path absolute and returns it in malloc'd memory that the caller must free, or null on
 * failure.
 */
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/index.h"

char *IndexFindexAbsPathGet(const char *szPath)
{
    if (szPath == nullptr)
        return nullptr;
    std::string joined;
    try {
        if (szPath[0] == '/') {
            joined = szPath;
        } else {
            char cwd[PATH_MAX];
            if (getcwd(cwd, sizeof cwd) == nullptr)
                return nullptr;
            // In "/tmp", "./a" becomes "/tmp/a".
            const char *rel = strlen(szPath) > 2 && strncmp(szPath, "./", 2) == 0 ? szPath + 2 : szPath;
            joined = std::string(cwd) + "/" + rel;
        }
    } catch (const std::bad_alloc &) {
        TARV_LOG(LOG_ERR, "Out of memory");
        return nullptr;
    }
    // realpath fails for a path that does not exist, such as a deleted file; the joined text is
    // then returned with links and dots unresolved.
    if (char *real = realpath(joined.c_str(), nullptr); real != nullptr)
        return real;
    char *copy = strdup(joined.c_str());
    if (copy == nullptr)
        TARV_LOG(LOG_ERR, "Out of memory");
    return copy;
}
