#include <syslog.h>

#include "tarv/partition.h"
#include "updater/updater.h"

namespace {

// The legacy layout of a disk without RAID support.
constexpr unsigned long long kLastFixedPart3Start = 1333331;
constexpr uint64_t kResizeablePart1Sectors[] = {273042, 530082};

}  // namespace

int UPDTSysPartIsResizeable(uint64_t part1Sectors)
{
    unsigned long long start = 0;
    if (RCPartitionConfigs(3, "/dev/hda", &start, nullptr) < 0) {
        syslog(LOG_ERR, "%s:%d RCPartitionConfigs(/dev/hda3) failed", __FILE_NAME__, __LINE__);
        return 0;
    }
    if (start <= kLastFixedPart3Start) {
        syslog(LOG_ERR, "%s:%d System Partition is not resizeable. (%llu)", __FILE_NAME__, __LINE__, start);
        return 0;
    }
    for (uint64_t sectors : kResizeablePart1Sectors)
        if (part1Sectors == sectors)
            return 1;
    return 0;
}
