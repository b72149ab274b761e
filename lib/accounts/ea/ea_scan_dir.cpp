#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "common/guard.h"
#include "ea_internal.h"

tarv::DirPtr EAScanDir(int dirFd)
{
    const int own = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return nullptr;
    tarv::DirPtr dir(fdopendir(own));
    if (!dir) {
        close(own);
        return nullptr;
    }
    // A duplicate shares the offset with dirFd, so an earlier scan may have moved it.
    rewinddir(dir.get());
    return dir;
}
