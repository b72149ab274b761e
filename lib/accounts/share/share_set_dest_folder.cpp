#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/proc.h"
#include "tarv/share.h"

int TARVShareSetDestFolder(const char *szPath, int keepExisting, int mode)
{
    if (szPath == nullptr || szPath[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    struct stat st{};
    if (stat(szPath, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (keepExisting != 0)
            return 0;
        if (TLIBCExec("/bin/rm", "-Rf", szPath, nullptr, nullptr) < 0) {
            TLIBC_ERR_SET(TLIB_ERR_REMOVE);
            TARV_LOG(LOG_ERR, "Failed to rmdir : %s", szPath);
            return -1;
        }
    }
    if (mkdir(szPath, static_cast<mode_t>(mode)) != 0) {
        const int err = errno;
        TLIBC_ERR_SET(err == ENOSPC ? TLIB_ERR_NO_SPACE : TLIB_ERR_MKDIR);
        TARV_LOG(LOG_ERR, "Failed to mkdir : %s , reason=%s", szPath, strerror(err));
        return -1;
    }
    return 0;
}
