// Shared steps of the md RAID module.
#ifndef TARV_LIB_RAID_INTERNAL_H
#define TARV_LIB_RAID_INTERNAL_H

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "tarv/raid.h"
#include "raid/member.h"

// Member size from sysfs, in 512-byte sectors: twice the "component_size" KiB of the
// open array device's sysfs directory (a partitionable array's when its major number is
// the "mdp" major of "/proc/devices"). 0 when it cannot be read.
uint64_t RaidComponentSizeGet(int fd);

// The first line of a sysfs file, with its line end, into buf. 0; -1 with 0x0D00, 0x0900
// (open) or 0x0A00 (read).
int RaidDiskSysfsLineRead(const char *szPath, char *szBuf, int cbBuf);

// The array's "sync_action": 0 idle, 1 frozen, 2 reshape, 3 resync, 4 check, 5 repair,
// 6 recover. 0, or -1 when it cannot be read or names no known action.
#define RAID_SYNC_ACTION_IDLE    0
#define RAID_SYNC_ACTION_FROZEN  1
#define RAID_SYNC_ACTION_RESHAPE 2
#define RAID_SYNC_ACTION_RESYNC  3
#define RAID_SYNC_ACTION_CHECK   4
#define RAID_SYNC_ACTION_REPAIR  5
#define RAID_SYNC_ACTION_RECOVER 6
int RaidSyncActionGet(int mdNo, int *pAction);

// 1 unless the member state is "not a member", failed or crashed.
int RaidSystemDiskStatusIsGood(int state);

namespace tarv::raid {

// The clock of TARVRaidClockSet.
time_t ClockNow();
void ClockSleep(unsigned int seconds);

constexpr const char kMdadmPath[] = "/sbin/mdadm";

// The RAID_LEVEL of an md level number; 0 for one outside the table.
inline RAID_LEVEL LevelFromMd(int mdLevel)
{
    switch (mdLevel) {
    case 0:
        return RAID_LEVEL_RAID0;
    case 1:
        return RAID_LEVEL_RAID1;
    case 5:
        return RAID_LEVEL_RAID5;
    case 6:
        return RAID_LEVEL_RAID6;
    case 10:
        return RAID_LEVEL_RAID10;
    case -1:
        return RAID_LEVEL_LINEAR;
    default:
        return 0;
    }
}

// The N of a name that is prefix followed by a decimal number and nothing else.
inline bool NumberAfter(const char *text, const char *prefix, int *pNumber)
{
    if (text == nullptr)
        return false;
    while (*prefix != '\0') {
        if (*text++ != *prefix++)
            return false;
    }
    if (*text < '0' || *text > '9')
        return false;
    char *end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (*end != '\0' || n > 0x7FFFFFFF)
        return false;
    *pNumber = static_cast<int>(n);
    return true;
}

// "/dev/md%d".
inline bool MdNumberParse(const char *szMdPath, int *pMdNo) { return NumberAfter(szMdPath, "/dev/md", pMdNo); }

}  // namespace tarv::raid

#endif
