#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "conf/conf_internal.h"
#include "tarv/conf.h"
#include "tarv/error.h"

namespace {

int ReadFirstLine(const char *key, char *buf, int cbBuf)
{
    std::string path;
    if (!tarv::conf::TmpCopyPath(key, "", path))
        return -1;

    // Never through a link someone left in "/tmp", and never stuck on a FIFO there.
    tarv::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st{};
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // A copy that someone else made or may change is not the system's: as if there were none.
    if ((st.st_uid != 0 && st.st_uid != geteuid()) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return -1;

    // The first line, at most cbBuf - 1 bytes of it, with its newline when it fits.
    const size_t room = static_cast<size_t>(cbBuf) - 1;
    size_t n = 0;
    while (n < room) {
        ssize_t r = read(fd.get(), buf + n, room - n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        const void *nl = std::memchr(buf + n, '\n', static_cast<size_t>(r));
        if (nl != nullptr) {
            n = static_cast<size_t>(static_cast<const char *>(nl) - buf) + 1;
            break;
        }
        n += static_cast<size_t>(r);
    }
    buf[n] = '\0';
    return 0;
}

}  // namespace

int TLIBCINFOGetKeyValueFromTmp(const char *key, char *buf, int cbBuf)
{
    if (!TLIBC_CHECK_ARG(nullptr != key) || !TLIBC_CHECK_ARG(nullptr != buf) || !TLIBC_CHECK_ARG(0 < cbBuf))
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        return ReadFirstLine(key, buf, cbBuf);
    });
}
