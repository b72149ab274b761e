#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/fd.h"
#include "common/log.h"
#include "ea_internal.h"
#include "file/rewrite.h"
#include "tarv/ea.h"
#include "tarv/error.h"
#include "tarv/platform.h"

namespace {

int ForkSet(const char *szPath, const void *szValue, int cbValue, int flags)
{
    EaForkAccess access;
    if (access.Open(szPath) != 0) {
        TARV_LOG(LOG_ERR, "Fail to stat(%s). %m", szPath);
        TLIBC_ERR_SET(TLIB_ERR_STAT);
        return -1;
    }
    if (S_ISDIR(access.st().st_mode)) {
        TLIBC_ERR_SET(TLIB_ERR_NO_SUCH_FILE);
        return -1;
    }
    access.Grant();
    const TARV_PLATFORM *platform = TARVPlatformGet();
    const std::string fork = access.ForkPath();
    struct stat st{};
    if (platform->xattrForkStat(fork.c_str(), &st) != 0) {
        TARV_LOG(LOG_ERR, "Fail to stat(%s). %m", fork.c_str());
        TLIBC_ERR_SET(TLIB_ERR_STAT);
        return -1;
    }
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
        TARV_LOG(LOG_ERR, "Fail to open(%s). %m", fork.c_str());
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    if (!tarv::WriteAll(fd.get(), szValue, static_cast<size_t>(cbValue))) {
        TARV_LOG(LOG_ERR, "Fail to write(%s). %m", fork.c_str());
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    fd.reset();
    sync();
    return 0;
}

}  // namespace

int TARVEAXattrSet(const char *szPath, const char *szName, const void *szValue, int cbValue, int flags)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szPath) || !TLIBC_CHECK_ARG(((void *)0) != szName) ||
        !TLIBC_CHECK_ARG(((void *)0) != szValue) || !TLIBC_CHECK_ARG(0 <= cbValue))
        return -1;
    if (strcmp(szName, TARV_EA_RESOURCE_FORK) != 0)
        return TARVPlatformGet()->xattrSet(szPath, szName, szValue, static_cast<size_t>(cbValue), flags);
    return ForkSet(szPath, szValue, cbValue, flags);
}
