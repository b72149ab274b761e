/*
 * Writes one extended attribute, by path or to a held descriptor, tells system attribute names
 * apart and opens files that are to be changed. Ordinary names go straight to the platform with
 * the caller's flags. For the resource fork, ForkSet applies those flags itself, judging by the
 * fork's size, before it opens and writes the fork.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "ea_internal.h"
#include "file/rewrite.h"
#include "file/walk.h"
#include "tarv/ea.h"
#include "tarv/error.h"
#include "tarv/platform.h"

namespace {

// The fork of the file access opens (opened: its result; logPath names the file in logs).
int ForkSet(EaForkAccess &access, int opened, const char *logPath, const void *szValue, int cbValue, int flags)
{
    if (opened != 0) {
        TARV_LOG(LOG_ERR, "Fail to stat(%s). %m", logPath);
        TLIBC_ERR_SET(TLIB_ERR_STAT);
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
        TARV_LOG(LOG_ERR, "Fail to stat(%s). %m", logFork.c_str());
        TLIBC_ERR_SET(TLIB_ERR_STAT);
        return -1;
    }
    // Size stands for existence here: an empty fork fails XATTR_REPLACE with ENODATA, one of 12
    // bytes fails XATTR_CREATE with EEXIST, and flags of 0 pass both tests.
    if (st.st_size == 0 && flags == XATTR_REPLACE) {
        errno = ENODATA;
        return -1;
    }
    if (st.st_size != 0 && flags == XATTR_CREATE) {
        errno = EEXIST;
        return -1;
    }
    tarv::UniqueFd fd(platform->xattrForkOpen(fork.c_str(), O_RDWR | O_CREAT | tarv::file::kOverwriteInPlace, 0666));
    if (!fd) {
        TARV_LOG(LOG_ERR, "Fail to open(%s). %m", logFork.c_str());
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    if (!tarv::WriteAll(fd.get(), szValue, static_cast<size_t>(cbValue))) {
        TARV_LOG(LOG_ERR, "Fail to write(%s). %m", logFork.c_str());
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    // The fork is closed first; sync() then covers the whole system's unwritten data, not this
    // fork's alone, so each fork written pays for that.
    fd.reset();
    sync();
    return 0;
}

}  // namespace

int TARVEAXattrSet(const char *szPath, const char *szName, const void *szValue, int cbValue, int flags)
{
    // The value must not be null even when its length is 0.
    if (!TLIBC_CHECK_ARG(((void *)0) != szPath) || !TLIBC_CHECK_ARG(((void *)0) != szName) ||
        !TLIBC_CHECK_ARG(((void *)0) != szValue) || !TLIBC_CHECK_ARG(0 <= cbValue))
        return -1;
    if (strcmp(szName, TARV_EA_RESOURCE_FORK) != 0)
        return TARVPlatformGet()->xattrSet(szPath, szName, szValue, static_cast<size_t>(cbValue), flags);
    return tarv::OrOutOfMemory(-1, [&] {
        EaForkAccess access;
        const int opened = access.Open(szPath);
        return ForkSet(access, opened, szPath, szValue, cbValue, flags);
    });
}

// The dot is part of each prefix: "system.a" matches, "systemic" does not.
bool EAIsSystemAttribute(const char *name)
{
    return strncmp(name, "system.", 7) == 0 || strncmp(name, "security.", 9) == 0 ||
           strncmp(name, "trusted.", 8) == 0;
}

// Arguments are not checked as in TARVEAXattrSet, so name must not be null. For the fork, path
// goes to OpenHeld beside the descriptor and also names the file in logs.
int EAXattrSetFd(int fd, const char *path, const char *name, const void *value, int cbValue, int flags)
{
    // The descriptor's own name in "/proc": whatever stands at path meanwhile, the value
    // goes to the file the copy holds.
    char self[32];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (strcmp(name, TARV_EA_RESOURCE_FORK) != 0)
        return TARVPlatformGet()->xattrSet(self, name, value, static_cast<size_t>(cbValue), flags);
    return tarv::OrOutOfMemory(-1, [&] {
        EaForkAccess access;
        const int opened = access.OpenHeld(fd, path);
        return ForkSet(access, opened, path, value, cbValue, flags);
    });
}

// EAOpenSource has already turned away links and special files; this adds the rule for files with
// several names.
tarv::UniqueFd EAOpenTarget(const char *path)
{
    tarv::UniqueFd fd(EAOpenSource(path));
    struct stat st{};
    if (!fd || fstat(fd.get(), &st) != 0)
        return {};
    // A change made through one hard link shows under all the others, so such a file is refused
    // with EMLINK. Folders are exempt, as their link count may exceed 1 through "." and their
    // subfolders.
    if (S_ISREG(st.st_mode) && st.st_nlink != 1) {
        errno = EMLINK;
        return {};
    }
    return fd;
}
