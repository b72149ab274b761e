/*
 * Gives how many members' worth of space a level spends on redundancy, or -1 for an unknown level.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/raid.h"

int TARVRaidParityDiskCount(RAID_LEVEL level, int memberCount)
{
    switch (level) {
    case RAID_LEVEL_RAID0:
    case RAID_LEVEL_LINEAR:
        return 0;
    case RAID_LEVEL_RAID1:
        // A mirror of 3 holds 1 member's data and 2 spare copies.
        return memberCount - 1;
    case RAID_LEVEL_RAID5:
        return 1;
    case RAID_LEVEL_RAID6:
        return 2;
    case RAID_LEVEL_RAID10:
        // Data is held twice: 4 members give 2, and 5 also give 2.
        return memberCount / 2;
    default:
        TARV_LOG(LOG_DEBUG, "bad parameters: unknown raid level='%d'", level);
        return -1;
    }
}
