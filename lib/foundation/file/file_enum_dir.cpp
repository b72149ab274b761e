/*
 * Adds to *pList the bare names of a directory's entries that pass a type filter and an optional
 * pattern. The result is the list's whole item count, including items it held before the call. On
 * failure it is -1, and names already pushed stay in the list.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/guard.h"
#include "tarv/error.h"
#include "tarv/file.h"

int TLIBCFileEnumDir(const char *dir, const char *pattern, TLIBSZLIST **pList, int flags)
{
    if (dir == nullptr || pList == nullptr || *pList == nullptr || flags < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::DirPtr d(opendir(dir));
    if (!d) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    // Giving neither flag asks for both kinds; giving only the directory flag makes wantFiles
    // false, and the reverse.
    const bool wantDirs = (flags & TLIB_FILE_ENUM_DIR) || !(flags & TLIB_FILE_ENUM_FILE);
    const bool wantFiles = (flags & TLIB_FILE_ENUM_FILE) || !(flags & TLIB_FILE_ENUM_DIR);
    for (;;) {
        // readdir returns null both at the end and on error, and only errno tells them apart. It
        // is cleared every round because a failed stat below may have left it set.
        errno = 0;
        const struct dirent *entry = readdir(d.get());
        if (entry == nullptr) {
            if (errno != 0) {
                TLIBC_ERR_SET(TLIB_ERR_READ);
                return -1;
            }
            break;
        }
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        char path[4096];
        const int n = snprintf(path, sizeof(path), "%s/%s", dir, entry->d_name);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
            // A cut path would name some other file.
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            return -1;
        }
        // Links are followed: a link to a file counts as a file, a broken one as nothing.
        struct stat st;
        if (stat(path, &st) != 0)
            continue;
        // Devices, FIFOs and sockets are not listed, whatever the flags.
        if (!((wantDirs && S_ISDIR(st.st_mode)) || (wantFiles && S_ISREG(st.st_mode))))
            continue;
        if (pattern != nullptr && !TLIBCFileLineMatch(entry->d_name, pattern, flags))
            continue;
        if (TLIBCSzListPush(pList, entry->d_name) < 0)
            return -1;
    }
    return (*pList)->nItem;
}
