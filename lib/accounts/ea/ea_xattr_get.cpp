/*
 * Reads one extended attribute, by path or from a held descriptor, and opens files and folders
 * without following links. Ordinary names go straight to the platform. The resource fork goes
 * through EaForkAccess instead: it is opened, then granted, and then names the fork whose size and
 * bytes ForkGet reads. A zero buffer size asks for the length alone.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "ea_internal.h"
#include "file/walk.h"
#include "tarv/ea.h"
#include "tarv/error.h"
#include "tarv/platform.h"

namespace {

// The fork of the file access holds (opened: the result of its Open or OpenHeld).
int ForkGet(EaForkAccess &access, int opened, void *szValue, int cbValue)
{
    if (opened != 0) {
        TLIBC_ERR_SET(errno == ENOENT ? TLIB_ERR_NO_SUCH_FILE : TLIB_ERR_STAT);
        return -1;
    }
    if (S_ISDIR(access.st().st_mode)) {
        TLIBC_ERR_SET(TLIB_ERR_NO_SUCH_FILE);
        return -1;
    }
    access.Grant();
    const TARV_PLATFORM *platform = TARVPlatformGet();
    const std::string fork = access.ForkPath(), logFork = access.LogForkPath();
    struct stat st{};
    if (platform->xattrForkStat(fork.c_str(), &st) != 0) {
        // A missing fork is an ordinary answer: it is not logged and sets no error code here, so
        // the caller has errno to go by.
        if (errno != ENOENT) {
            TARV_LOG(LOG_ERR, "Fail to stat(%s). %m", logFork.c_str());
            TLIBC_ERR_SET(TLIB_ERR_STAT);
        }
        return -1;
    }
    // An empty fork counts as no attribute, so a successful ForkGet returns at least 1.
    if (st.st_size == 0) {
        TLIBC_ERR_SET(TLIB_ERR_NO_SUCH_FILE);
        errno = ENODATA;
        return -1;
    }
    // The length is returned as an int, which ends at 2147483647.
    if (st.st_size > INT32_MAX) {
        TLIBC_ERR_SET(TLIB_ERR_RANGE);
        errno = E2BIG;
        return -1;
    }
    const int size = static_cast<int>(st.st_size);
    if (cbValue == 0)
        return size;
    // A short buffer is refused before anything is read: 10 bytes for a fork of 16 give ERANGE,
    // which EAXattrRead takes as its cue to grow the buffer.
    if (cbValue < size) {
        TLIBC_ERR_SET(TLIB_ERR_RANGE);
        errno = ERANGE;
        return -1;
    }
    tarv::UniqueFd fd(platform->xattrForkOpen(fork.c_str(), O_RDONLY, 0));
    if (!fd) {
        TARV_LOG(LOG_ERR, "Fail to open(%s). %m", logFork.c_str());
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    if (!EasReadAt(fd.get(), szValue, static_cast<size_t>(size), 0)) {
        TARV_LOG(LOG_ERR, "Fail to read(%s). %m", logFork.c_str());
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    return size;
}

}  // namespace

int TARVEAXattrGet(const char *szPath, const char *szName, void *szValue, int cbValue)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szPath) || !TLIBC_CHECK_ARG(((void *)0) != szName) ||
        !TLIBC_CHECK_ARG(((0 < cbValue && NULL != szValue) || 0 == cbValue)))
        return -1;
    if (strcmp(szName, TARV_EA_RESOURCE_FORK) != 0) {
        const ssize_t n = TARVPlatformGet()->xattrGet(szPath, szName, szValue, static_cast<size_t>(cbValue));
        return n < 0 ? -1 : static_cast<int>(n);
    }
    return tarv::OrOutOfMemory(-1, [&] {
        EaForkAccess access;
        const int opened = access.Open(szPath);
        return ForkGet(access, opened, szValue, cbValue);
    });
}

// Unlike TARVEAXattrGet this checks no arguments: name goes straight into strcmp(), so it must not
// be null.
int EAXattrGetFd(int fd, const char *path, const char *name, void *value, int cbValue)
{
    // The descriptor's own name in "/proc": the value read is the held file's, whatever
    // stands at path meanwhile.
    char self[32];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (strcmp(name, TARV_EA_RESOURCE_FORK) != 0) {
        const ssize_t n = TARVPlatformGet()->xattrGet(self, name, value, static_cast<size_t>(cbValue));
        return n < 0 ? -1 : static_cast<int>(n);
    }
    return tarv::OrOutOfMemory(-1, [&] {
        EaForkAccess access;
        const int opened = access.OpenHeld(fd, path);
        return ForkGet(access, opened, value, cbValue);
    });
}

// Opens the last component from its parent folder, so a link in its place makes the open fail. The
// result is an empty descriptor on failure.
tarv::UniqueFd EAOpenSource(const char *path)
{
    std::string name;
    tarv::UniqueFd dir(tarv::file::OpenParentNoFollow(path, &name));
    if (!dir)
        return {};
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; the type check
    // below then turns it away.
    tarv::UniqueFd fd(openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st{};
    if (!fd || fstat(fd.get(), &st) != 0)
        return {};
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return {};
    }
    return fd;
}
