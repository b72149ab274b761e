#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "ea_internal.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"

int TARVEACheckADFile(const char *szPath)
{
    if (szPath == nullptr || szPath[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return TARV_EA_AD_ERROR;
    }
    return tarv::OrOutOfMemory(TARV_EA_AD_ERROR, [&] {
        const std::string path(szPath);
        const auto slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.compare(0, 2, "._") != 0)
            return TARV_EA_AD_NOT_AD;
        // Side files lie in folders anyone may write: a link or a FIFO planted there is
        // no side file, and must neither be followed nor block the caller.
        tarv::UniqueFd fd(open(szPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st{};
        unsigned char magic[4];
        if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            !EasReadAt(fd.get(), magic, sizeof magic, 0) || EasGet32(magic) != TARV_EAS_MAGIC)
            return TARV_EA_AD_BAD_MAGIC;
        const std::string companion = name.substr(2);
        if (companion.empty() || lstat((dir + companion).c_str(), &st) != 0)
            return TARV_EA_AD_ALONE;
        return TARV_EA_AD_VALID;
    });
}
