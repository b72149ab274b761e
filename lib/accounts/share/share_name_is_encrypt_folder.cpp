/*
 * Tells whether a name both starts and ends with "@"; a lone "@" counts.
 */
#include <cstring>

#include "tarv/share.h"

int ShareNameIsEncryptFolder(const char *szName)
{
    if (szName == nullptr || szName[0] != '@')
        return 0;
    const char *last = strrchr(szName, '@');
    return last[1] == '\0' ? 1 : 0;
}
