/*
 * Adds a partition to an existing md array with mdadm. The array's level is looked up first
 * because it selects the command: redundant levels take a plain add, a linear array has to be
 * grown. Other levels are refused before anything is run.
 */
#include <syslog.h>

#include <cerrno>

#include "common/fd.h"
#include "common/log.h"
#include "proc/run.h"
#include "raid_internal.h"

int TARVRaidAdd(const char *szMdPath, const char *szPartPath)
{
    if (szMdPath == nullptr || szPartPath == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    RAID_INFO *pInfo = nullptr;
    if (TARVRaidInfoGet(szMdPath, &pInfo) != 1) {
        TARV_LOG(LOG_ERR, "Failed to get RAID '%s' info. Can not add disk into it. ", szMdPath);
        return -1;
    }
    // Copied out because pInfo is freed before the command is built.
    const RAID_LEVEL level = pInfo->level;
    TARVRaidInfoFree(pInfo);
    return tarv::OrOutOfMemory(-1, [&] {
        std::vector<std::string> argv;
        // Declared outside the switch so that the descriptor stays open until RunStatus has
        // returned; for a linear array it stays empty and -1 is passed.
        tarv::UniqueFd log;
        switch (level) {
        case RAID_LEVEL_RAID1:
        case RAID_LEVEL_RAID5:
        case RAID_LEVEL_RAID6:
        case RAID_LEVEL_RAID10:
            argv = {tarv::raid::kMdadmPath, szMdPath, "-a", szPartPath};
            log.reset(tarv::proc::OpenOutputFile("/tmp/raid_add.log"));
            if (!log) {
                TARV_LOG(LOG_ERR, "Failed to open /tmp/raid_add.log, errno=%d", errno);
                return -1;
            }
            break;
        case RAID_LEVEL_LINEAR:
            // A linear array has no spare slots to fill, so the new member extends it through
            // --grow.
            argv = {tarv::raid::kMdadmPath, "--grow", szMdPath, "-a", szPartPath};
            break;
        default:
            TARV_LOG(LOG_ERR, "Bad raid level to add disk: %d", level);
            return -1;
        }
        const int status = tarv::proc::RunStatus(argv, log ? log.get() : -1);
        if (status != 0) {
            std::string line;
            for (const std::string &a : argv)
                line += (line.empty() ? "" : " ") + a;
            TARV_LOG(LOG_ERR, "Failed to '%s', WEXITSTATUS(err) = %d, ret = %d", line.c_str(), status, status);
            return -1;
        }
        return 0;
    });
}
