/*
 * Steps a directory scan past "." and "..", handing out each name in one static buffer that the
 * next call overwrites.
 */
#include <dirent.h>

#include <cstring>

#include "tarv/ea.h"

char *EAUpgradeNextDirEntry(DIR *pDir)
{
    static char name[256];
    if (pDir == nullptr)
        return nullptr;
    while (struct dirent *e = readdir(pDir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        strncpy(name, e->d_name, sizeof name - 1);
        name[sizeof name - 1] = '\0';
        return name;
    }
    return nullptr;
}
