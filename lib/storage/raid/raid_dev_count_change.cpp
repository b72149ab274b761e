/*
 * Grows an md array by addCount raid devices through mdadm. The current count is read first
 * because mdadm takes the new total: 4 disks and addCount 2 give "-n 6". RAID5 and RAID6 also get
 * a backup file for the reshape.
 */
#include <syslog.h>

#include <ctime>
#include <string>
#include <vector>

#include "common/log.h"
#include "proc/run.h"
#include "raid_internal.h"

int TARVRaidDevCountChange(const char *szMdPath, int addCount)
{
    int mdNo = 0;
    if (szMdPath == nullptr || addCount <= 0) {
        TARV_LOG(LOG_ERR, "Bad parameters: diskCount=%d ", addCount);
        return -1;
    }
    RAID_INFO *pInfo = nullptr;
    if (TARVRaidInfoGet(szMdPath, &pInfo) != 1) {
        TARV_LOG(LOG_ERR, "Failed to get RAID '%s' info. Can not add disk into it. ", szMdPath);
        return -1;
    }
    // The needed values are copied out since pInfo is freed before the command is built.
    const RAID_LEVEL level = pInfo->level;
    const int raidDisks = pInfo->raidDisks;
    mdNo = pInfo->mdNo;
    TARVRaidInfoFree(pInfo);
    return tarv::OrOutOfMemory(-1, [&] {
        std::vector<std::string> argv = {tarv::raid::kMdadmPath, "--grow", szMdPath, "-n",
                                         std::to_string(raidDisks + addCount)};
        // A parity reshape rewrites stripes in place, and the backup file protects the section
        // that a crash would otherwise lose. Its directory must exist before mdadm starts.
        if (level == RAID_LEVEL_RAID5 || level == RAID_LEVEL_RAID6) {
            // A fixed path and no outside value: the shell is harmless here.
            tarv::proc::RunStatus({"/bin/sh", "-c", "/bin/mkdir -p /etc/raid/bkp_reshape >/dev/null 2>&1"});
            // The array number and a local time stamp keep the backups of different arrays and
            // runs apart.
            const time_t now = tarv::raid::ClockNow();
            struct tm tmNow {};
            char stamp[32] = "";
            localtime_r(&now, &tmNow);
            strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &tmNow);
            argv.push_back("--backup-file=/etc/raid/bkp_reshape/md" + std::to_string(mdNo) + "_" + stamp);
        }
        const int status = tarv::proc::RunStatus(argv);
        if (status != 0) {
            std::string line;
            for (const std::string &a : argv)
                line += (line.empty() ? "" : " ") + a;
            TARV_LOG(LOG_ERR, "mdadm failed to [%s], errno=%d", line.c_str(), status);
            return -1;
        }
        // Reached only after mdadm succeeded; the wait goes through the replaceable clock.
        tarv::raid::ClockSleep(2);
        return 0;
    });
}
