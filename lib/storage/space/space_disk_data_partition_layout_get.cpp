/*
 * Describes the data partitions of a space as an array with number, start, size and end, one entry
 * per RAID array, each taken from the array's first member. It returns the number of entries, and
 * on success the caller owns the array and must free it.
 */
#include <syslog.h>

#include <cstdlib>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/partition.h"
#include "tarv/space.h"

int TARVSpaceDiskDataPartitionLayoutGet(const SPACE_INFO *space, SPACE_PARTITION **ppParts)
{
    if (space == nullptr || ppParts == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const int count = TARVRaidListCount(space->pRaidList);
    if (count <= 0) {
        TARV_LOG(LOG_ERR, "Space '%s' has no RAID", space->szDevPath);
        return -1;
    }
    // The zeroed memory matters: an entry that no array fills keeps partition number 0, and the
    // hybrid join planner skips it.
    tarv::MallocPtr<SPACE_PARTITION[]> parts(
        static_cast<SPACE_PARTITION *>(calloc(static_cast<size_t>(count), sizeof(SPACE_PARTITION))));
    if (parts == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc space partition, errno=%m");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (RAID_LIST *node = space->pRaidList; node != nullptr; node = node->next) {
        const RAID_INFO *raid = node->pInfo;
        // An array without members yields an empty path, which ends in the parse error below and
        // not in a null access.
        const char *member = raid != nullptr && raid->pMembers != nullptr ? raid->pMembers->szPath : "";
        DISK_LOCATION loc{};
        char disk[32];
        if (TARVDiskPathParse(member, &loc) != 0 || TARVDiskPartitionNumRemove(member, disk, sizeof(disk)) != 0) {
            TARV_LOG(LOG_ERR, "Failed to get disk path '%s'", member);
            return -1;
        }
        int entry = -1;
        // The partition number fixes the slot, whatever the order of the RAID list: 3 and 5 give
        // slot 0, 7 gives slot 2.
        if (loc.partNo == 3)
            entry = 0;
        else if (loc.partNo >= 5)
            entry = loc.partNo - 5;
        // With 2 arrays only partitions 3, 5 and 6 fit; a higher number would write past the
        // array.
        if (entry < 0 || entry >= count) {
            TARV_LOG(LOG_ERR, "Bad partition number: %d", loc.partNo);
            return -1;
        }
        unsigned long long start = 0;
        const long long size = RCPartitionConfigs(loc.partNo, disk, &start, nullptr);
        if (size <= 0) {
            TARV_LOG(LOG_ERR, "Failed to get partition '%s' size", member);
            return -1;
        }
        SPACE_PARTITION &p = parts[entry];
        p.partNo = loc.partNo;
        p.ullStart = start;
        p.ullSize = static_cast<uint64_t>(size);
        // The end is the last sector inside the partition: start 2048 and size 1000 give 3047.
        p.ullEnd = start + p.ullSize - 1;
    }
    *ppParts = parts.release();
    return count;
}
