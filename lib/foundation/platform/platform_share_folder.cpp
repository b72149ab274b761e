#include <cerrno>

#include "platform_internal.h"

namespace tarv {

// Like call 403, the number may be taken by a later stock kernel: it is never issued blindly.
int PlatformShareFolderCall(const char *, int, int)
{
    errno = ENOSYS;
    return -1;
}

}  // namespace tarv
