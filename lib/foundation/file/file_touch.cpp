#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"

int TLIBCFileTouch(const char *path)
{
    if (path == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    struct stat st;
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode))
        return 0;
    // Only a new file is made: a link left at the name (even a dangling one) is not followed.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST && stat(path, &st) == 0 && S_ISREG(st.st_mode))
            return 0;  // made by someone else meanwhile
        errno = err;
        TARV_LOG(LOG_ERR, "file exist: %s, errno=%m", path);
        return -1;
    }
    close(fd);
    return 0;
}
