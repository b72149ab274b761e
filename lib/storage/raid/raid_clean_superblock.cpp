#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "raid_internal.h"

// The device names of "/proc/partitions" are its fourth column; only names with "sd" in
// them (the disks and their partitions) can carry a member superblock of ours.
int TARVRaidCleanSuperblock(const RAID_INFO *pInfo, const char *szUUID)
{
    if (pInfo == nullptr || szUUID == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    tarv::FilePtr fp(fopen("/proc/partitions", "re"));
    if (!fp) {
        TARV_LOG(LOG_ERR, "Failed to do '%s'", "/bin/grep sd /proc/partitions");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        char line[256];
        while (fgets(line, sizeof(line), fp.get()) != nullptr) {
            if (strchr(line, '\n') == nullptr && !feof(fp.get())) {
                // An overlong line is no device line: read it away.
                int c;
                while ((c = fgetc(fp.get())) != EOF && c != '\n') {
                }
                continue;
            }
            unsigned major = 0, minor = 0;
            unsigned long long blocks = 0;
            char name[256] = "";
            if (sscanf(line, "%u %u %llu %255s", &major, &minor, &blocks, name) != 4 || strstr(name, "sd") == nullptr)
                continue;
            const std::string dev = std::string("/dev/") + name;
            RAID_SUPERBLOCK sb{};
            if (TARVRaidSuperblockGet(dev.c_str(), &sb) <= 0 || strcmp(sb.szUUID, szUUID) != 0)
                continue;
            if (RaidPartSuperblockZero(dev.c_str()) != 0) {
                TARV_LOG(LOG_ERR, "Failed to clean suerblock of '%s'", dev.c_str());
                return -1;
            }
            TARV_LOG(LOG_ERR, "[Info] Clean RAID superblock on '%s'", dev.c_str());
        }
        return 0;
    });
}
