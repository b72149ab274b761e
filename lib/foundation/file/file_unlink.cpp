/*
 * Unlinks a path, answering a null one with EFAULT itself.
 */
#include <unistd.h>

#include <cerrno>

#include "tarv/file.h"

int TLIBCFileUnlink(const char *path)
{
    if (path == nullptr) {
        errno = EFAULT;
        return -1;
    }
    return unlink(path);
}
