#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "tarv/wins.h"

int TARVWinValidShareCacheClear(void)
{
    // Entries go relative to the directory opened, so a link in its place leads nowhere.
    const int fd = open("/tmp/webfm", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    DIR *dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return -1;
    }
    while (const dirent *e = readdir(dir)) {
        if (std::strstr(e->d_name, "webfm.domain.validshare") != nullptr)
            unlinkat(fd, e->d_name, 0);
    }
    closedir(dir);
    return 0;
}
