/*
 * Switches an md array's auto_remap setting on or off through sysfs, using the array number parsed
 * from its path.
 */
#include <syslog.h>

#include <string>

#include "common/log.h"
#include "proc/run.h"
#include "raid_internal.h"

int TARVRaidBadSectorRemap(const char *szMdPath, int enable)
{
    if (szMdPath == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    int mdNo = 0;
    if (!tarv::raid::MdNumberParse(szMdPath, &mdNo)) {
        TARV_LOG(LOG_ERR, "invalide path %s, errno=%m", szMdPath);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        // Only numbers reach this line.
        const std::string cmd = "echo " + std::to_string(enable ? 1 : 0) + " > /sys/block/md" + std::to_string(mdNo) +
                                "/md/auto_remap";
        // The redirection needs a shell. For array 2 and enable=5 the command is "echo 1 >
        // /sys/block/md2/md/auto_remap".
        const int status = tarv::proc::RunStatus({"/bin/sh", "-c", cmd});
        if (status != 0) {
            TARV_LOG(LOG_ERR, "failed to %s, errno=0x%X", cmd.c_str(), status);
            return -1;
        }
        return 0;
    });
}
