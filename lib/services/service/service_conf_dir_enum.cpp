#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "service/service_internal.h"
#include "tarv/error.h"

int ServiceConfDirEnum(TARV_SERVICE_CONF **pList, const char *dir)
{
    if (!TLIBC_CHECK_ARG(nullptr != pList) || !TLIBC_CHECK_ARG(nullptr != dir))
        return -1;
    struct dirent **entries = nullptr;
    const int n = scandir(dir, &entries, nullptr, alphasort);
    if (n < 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return -1;
    }
    int read = 0;
    for (int i = 0; i < n; ++i) {
        const char *name = entries[i]->d_name;
        // Every other entry is read, whatever its type: a file that does not read as a
        // definition counts as not read.
        if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) {
            char path[4096];
            const int len = snprintf(path, sizeof(path), "%s/%s", dir, name);
            if (len >= 0 && static_cast<size_t>(len) < sizeof(path) && TLIBServiceConfGet(path, pList) != -1)
                ++read;
        }
        free(entries[i]);
    }
    free(entries);
    return read;
}
