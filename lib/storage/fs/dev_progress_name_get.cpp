#include <cstring>

#include "tarv/error.h"
#include "tarv/fs.h"

int DevProgressNameGet(const char *szDevPath, char *szBuf, int cbBuf)
{
    if (szDevPath == nullptr || szBuf == nullptr || cbBuf <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The name is one file name in "/tmp" whatever the path: other paths lose their
    // leading slashes and have theirs turned into dots as well.
    const char *name = szDevPath;
    if (strncmp(name, "/dev/", 5) == 0)
        name += 5;
    else
        while (*name == '/')
            ++name;
    const size_t n = strnlen(name, static_cast<size_t>(cbBuf) - 1);
    memcpy(szBuf, name, n);
    szBuf[n] = '\0';
    for (char *p = szBuf; *p != '\0'; ++p)
        if (*p == '/')
            *p = '.';
    return 0;
}
