// Declared with the error record in tarv/error.h; here because emptying a log is an in-place overwrite.
#include <fcntl.h>
#include <cerrno>
#include <unistd.h>

#include <cstring>

#include "common/fd.h"
#include "tarv/error.h"

// Log files are never opened through a symbolic link: root writes them at fixed names.
static constexpr int kLogOpenFlags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;

void TLIBCErrorLogReset(const char *path)
{
    if (path == nullptr)
        return;
    tarv::UniqueFd fd(open(path, kLogOpenFlags | O_CREAT | O_TRUNC, 0644));
    if (!fd)
        return;
    fsync(fd.get());
}

int TLIBCErrorLogSet(const char *path, const char *text)
{
    if (path == nullptr || text == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::UniqueFd fd(open(path, kLogOpenFlags | O_CREAT | O_APPEND, 0644));
    if (!fd) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    // A sync or close failure loses the line just as a failed write does; special
    // files that cannot be synced (EINVAL) are the exception.
    if (!tarv::WriteAll(fd.get(), text, strlen(text)) || !tarv::WriteAll(fd.get(), "\n", 1) ||
        (fsync(fd.get()) != 0 && errno != EINVAL) || !fd.close()) {
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    return 0;
}
