/*
 * Deletes a file or an empty folder, refusing null with EFAULT.
 */
#include <cerrno>
#include <cstdio>

#include "tarv/file.h"

int TLIBCFileRemove(const char *path)
{
    if (path == nullptr) {
        errno = EFAULT;
        return -1;
    }
    return remove(path);
}
