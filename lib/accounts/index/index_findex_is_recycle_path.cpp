#include <cstring>

#include "tarv/index.h"

int IndexFindexIsRecyclePath(const char *szSharePath, const char *szPath)
{
    if (szSharePath == nullptr || szPath == nullptr || szSharePath[0] == '\0' || szPath[0] == '\0')
        return 0;
    const size_t n = strlen(szSharePath);
    // Only a path that reaches past the share path has a part inside the share.
    if (strlen(szPath) <= n)
        return 0;
    const char *rest = szPath + n;
    if (*rest == '/')
        ++rest;
    constexpr char kRecycle[] = "#recycle";
    if (strncmp(rest, kRecycle, sizeof kRecycle - 1) != 0)
        return 0;
    const char next = rest[sizeof kRecycle - 1];
    return next == '/' || next == '\0' ? 1 : 0;
}
