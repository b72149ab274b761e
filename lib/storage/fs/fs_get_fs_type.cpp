/*
 * Maps the statfs magic of a path to a file-system code, optionally falling back to the working
 * directory.
 */
#include <sys/statfs.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "fs/fs_internal.h"
#include "tarv/platform.h"

int TARVGetFSType(const char *szPath, int blUseCwd)
{
    struct statfs st{};
    const TARV_PLATFORM *platform = TARVPlatformGet();
    if (szPath == nullptr || platform->fsStatfs(szPath, &st) != 0) {
        // Only a null path or one that does not exist falls back; other statfs errors give
        // FS_TYPE_UNKNOWN even with blUseCwd set.
        if (!blUseCwd || (szPath != nullptr && errno != ENOENT))
            return FS_TYPE_UNKNOWN;
        char cwd[4097];
        if (getcwd(cwd, sizeof(cwd)) == nullptr || platform->fsStatfs(cwd, &st) != 0) {
            syslog(LOG_ERR, "%s(%d) statfs failed", "TARVGetFSType", __LINE__);
            return FS_TYPE_UNKNOWN;
        }
    }
    return tarv::fs::TypeFromMagic(static_cast<uint32_t>(st.f_type));
}
