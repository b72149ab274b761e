/*
 * Hands both names to rename, after refusing null with EFAULT.
 */
#include <cerrno>
#include <cstdio>

#include "tarv/file.h"

int TLIBCFileRename(const char *from, const char *to)
{
    if (from == nullptr || to == nullptr) {
        errno = EFAULT;
        return -1;
    }
    return rename(from, to);
}
