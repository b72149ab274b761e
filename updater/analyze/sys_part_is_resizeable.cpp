/*
 * Tells whether a disk has the layout whose system partition can be resized: the third partition
 * must start beyond a limit and the first must have one of two known sizes. A failed lookup
 * answers 0, like a fixed layout.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/partition.h"
#include "updater/updater.h"

namespace {

// The legacy layout of a disk without RAID support.
constexpr unsigned long long kLastFixedPart3Start = 1333331;
// Matched exactly, with no tolerance: 530082 qualifies, 530083 does not.
constexpr uint64_t kResizeablePart1Sectors[] = {273042, 530082};

}  // namespace

int UPDTSysPartIsResizeable(uint64_t part1Sectors)
{
    unsigned long long start = 0;
    if (RCPartitionConfigs(3, "/dev/hda", &start, nullptr) < 0) {
        TARV_LOG(LOG_ERR, "RCPartitionConfigs(/dev/hda3) failed");
        return 0;
    }
    if (start <= kLastFixedPart3Start) {
        TARV_LOG(LOG_ERR, "System Partition is not resizeable. (%llu)", start);
        return 0;
    }
    for (uint64_t sectors : kResizeablePart1Sectors)
        if (part1Sectors == sectors)
            return 1;
    return 0;
}
