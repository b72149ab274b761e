#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "common/log.h"
#include "ea_internal.h"
#include "tarv/ea.h"
#include "tarv/ea_path.h"
#include "tarv/proc.h"

int EACopyTargetDirPrepare(int layout, const char *szDstPath, char *szOut, int cbOut)
{
    if (szDstPath == nullptr || szOut == nullptr || cbOut <= 0)
        return -1;
    if (TARVEADirPath(layout, szDstPath, szOut, cbOut) != 0) {
        TARV_LOG(LOG_ERR, "Failed to get EA path of %s.\n", szDstPath);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        // The copies go into these folders as root: a link standing at either name would
        // take them anywhere.
        if (layout == 0) {
            const std::string eaDir = EAParentOf(szOut);
            struct stat st{};
            if (lstat(eaDir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
                TARV_LOG(LOG_ERR, "Failed to get EA path of %s.\n", szDstPath);
                return -1;
            }
        }
        struct stat st{};
        if (lstat(szOut, &st) != 0)
            return TARVEAMkdir(layout == 0 ? 1 : 0, szOut);
        if (layout != 0) {
            if (S_ISDIR(st.st_mode))
                return 0;
            TARV_LOG(LOG_ERR, "Failed to get EA path of %s.\n", szDstPath);
            return -1;
        }
        if (TLIBCExec("/bin/rm", "-rf", szOut, nullptr, nullptr) < 0) {
            TARV_LOG(LOG_ERR, "Failed to rm -rf %s.\n", szOut);
            return -1;
        }
        return TARVEAMkdir(0, szOut);
    });
}
