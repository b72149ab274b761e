/*
 * Forwards extended attribute, fork file and file system requests to the system calls, with their
 * results and errno unchanged. The attribute calls and the stat follow symbolic links.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>

#include "platform_internal.h"

namespace tarv {

// A size of 0 asks only for the length needed, as with listxattr itself.
ssize_t PlatformXattrList(const char *path, char *list, size_t size) { return listxattr(path, list, size); }

ssize_t PlatformXattrGet(const char *path, const char *name, void *value, size_t size)
{
    return getxattr(path, name, value, size);
}

int PlatformXattrSet(const char *path, const char *name, const void *value, size_t size, int flags)
{
    return setxattr(path, name, value, size, flags);
}

int PlatformXattrForkStat(const char *forkPath, struct stat *st) { return stat(forkPath, st); }

int PlatformXattrForkOpen(const char *forkPath, int flags, mode_t mode)
{
    // The close-on-exec flag is added whatever the caller passes, so programs started later do not
    // inherit the fork's descriptor.
    return open(forkPath, flags | O_CLOEXEC, mode);
}

int PlatformFsStatfs(const char *path, struct statfs *st) { return statfs(path, st); }

}  // namespace tarv
