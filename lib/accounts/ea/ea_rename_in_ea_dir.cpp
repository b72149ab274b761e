#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/log.h"
#include "ea_internal.h"
#include "file/walk.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/proc.h"

int EARenameInEADir(int kind, const char *szSrcPath, const char *szDstPath, const char *szStream)
{
    if (szSrcPath == nullptr || szDstPath == nullptr || kind < 0 || kind > 1 ||
        (kind == 1 && szStream == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        char from[4096], to[4096];
        struct stat fromSt{}, toSt{};
        if (kind == 0) {
            if (TARVEADirPath(0, szSrcPath, from, sizeof from) != 0 ||
                TARVEADirPath(0, szDstPath, to, sizeof to) != 0)
                return -1;
            if (lstat(from, &fromSt) != 0)
                return 0;
        } else {
            const int upgraded = TARVEAUpgrade(szSrcPath, szStream);
            if (upgraded == TARV_EA_UPGRADE_NOTHING)
                return 0;
            if (upgraded == TARV_EA_UPGRADE_FAILED)
                return -1;
            if (EAPath(1, szSrcPath, szStream, from, sizeof from) != 0 ||
                EAPath(1, szDstPath, szStream, to, sizeof to) != 0)
                return -1;
        }
        if (kind == 0 && lstat(to, &toSt) == 0 &&
            (toSt.st_dev != fromSt.st_dev || toSt.st_ino != fromSt.st_ino) && EARemoveFileMeta(0, szDstPath) != 0)
            return -1;
        // The folder that will hold the target; the removal above may have taken an
        // "@eaDir" left with nothing else.
        const std::string holder = EAParentOf(to);
        if (holder.empty() || TARVEAMkdir(0, holder.c_str()) != 0)
            return -1;
        if (EARenameNoFollow(from, to) != 0) {
            const bool moved = errno == EXDEV && TLIBCExec("/bin/mv", from, to, nullptr, nullptr) == 0;
            if (!moved) {
                TLIBC_ERR_SET(TLIB_ERR_RENAME);
                return -1;
            }
        }
        (void)EARemoveEmptyEADir(from);
        return 0;
    });
}
