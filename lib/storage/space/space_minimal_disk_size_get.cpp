/*
 * Works out, in bytes, the smallest disk that fits a space's layout. The entry point checks the
 * request, zeroes the result and picks a calculation, first by space type and then by device type.
 * An SSD cache uses its first array's member size, a hybrid space the end of its highest-numbered
 * partition, and the other array-based layouts the smallest padded member size. A calculation that
 * finds nothing leaves 0 in the result while the call still returns 0, so callers have to treat a
 * size of 0 as "not known".
 */
#include <syslog.h>

#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/partition.h"
#include "tarv/space.h"
#include "tarv/list.h"

namespace {

// Arrays numbered up to this lie on partitions after the system partitions.
constexpr int kLastInternalMdNo = 100;
// Added to an SSD-cache array's member size, as a byte count.
constexpr uint64_t kSsdCacheMargin = 256;

// A path that cannot be split gives an empty string, so an empty result must not be used as a disk
// to compare with.
std::string DiskOf(const char *member)
{
    char disk[32];
    if (TARVDiskPartitionNumRemove(member, disk, sizeof(disk)) != 0)
        return {};
    return disk;
}

// Compares whole disks, so a disk counts as listed through whichever of its partitions the array
// uses. The disk must not be empty, or it would equal a member whose path cannot be split.
bool Lists(const RAID_INFO *raid, const std::string &disk)
{
    for (const RAID_DISK_LIST *m = raid->pMembers; m != nullptr; m = m->next)
        if (DiskOf(m->szPath) == disk)
            return true;
    return false;
}

// The disk a degraded hybrid space misses: a failed member, else a space disk that
// carries an array's partition without being listed in it. Empty when none is found.
int MissingDisk(const SPACE_INFO *space, std::string *missing)
{
    // Candidates for the missing disk. Members of each degraded array searched are crossed off,
    // and the shortened list carries over to the next array.
    tarv::ListOwner disks(TLIBCSzListAlloc(512));
    if (disks.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc space disks, errno=0x%X", TLIBCErrGet());
        return -1;
    }
    if (TARVSpaceDiskEnum(space, disks.addr()) < 0) {
        TARV_LOG(LOG_ERR, "Failed to enum disk of space [%s]", space->szDevPath);
        return -1;
    }
    // A disk found by its partition is provisional: the loop goes on to the next degraded array,
    // where a failed member replaces it. If that array has none, the provisional disk stands and
    // the search ends.
    bool viaMembership = false;
    for (RAID_LIST *node = space->pRaidList; node != nullptr; node = node->next) {
        RAID_INFO *raid = node->pInfo;
        if (raid == nullptr || raid->status != RAID_STATUS_DEGRADED)
            continue;
        bool failed = false;
        for (const RAID_DISK_LIST *m = raid->pMembers; m != nullptr; m = m->next) {
            if (m->status == RAID_DISK_FAILED) {
                *missing = DiskOf(m->szPath);
                failed = true;
                break;
            }
        }
        if (failed || viaMembership)
            break;
        for (const RAID_DISK_LIST *m = raid->pMembers; m != nullptr; m = m->next) {
            const int at = TLIBCSzListFind(disks.p, DiskOf(m->szPath).c_str());
            if (at >= 0)
                TLIBCSzListRemove(disks.p, at);
        }
        for (int i = 0; i < disks.p->nItem; ++i) {
            const char *disk = TLIBCSzListGet(disks.p, i);
            // Only a result of 1 counts as carrying the partition; other results leave the disk
            // out.
            if (disk[0] != '\0' && TARVRaidIsDiskBelongTo(raid, 0, disk) == 1) {
                *missing = disk;
                viaMembership = true;
                break;
            }
        }
    }
    return 0;
}

// Takes the highest partition number among the arrays that count and returns where that partition
// ends on its disk. Returns 0 on failure.
uint64_t HybridSize(const SPACE_INFO *space)
{
    if (space->pRaidList == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return 0;
    }
    const bool degraded = (space->status & SPACE_STATUS_DEGRADED) != 0;
    std::string missing;
    if (degraded && MissingDisk(space, &missing) != 0)
        return 0;
    int maxPartNo = 0;
    std::string maxDisk;
    for (RAID_LIST *node = space->pRaidList; node != nullptr; node = node->next) {
        RAID_INFO *raid = node->pInfo;
        if (raid == nullptr)
            continue;
        // In a healthy space each array counts. With a known missing disk, only arrays that list
        // it or own a partition on it count, so a partition the disk never carried does not raise
        // the size. With no disk found, the degraded arrays count.
        bool counts = true;
        if (degraded && !missing.empty())
            counts = Lists(raid, missing) || TARVRaidIsDiskBelongTo(raid, 0, missing.c_str()) == 1;
        else if (degraded)
            counts = raid->status == RAID_STATUS_DEGRADED;
        if (!counts)
            continue;
        // The first member stands for the whole array, giving both the partition number and the
        // disk to measure. An array whose path has no usable number is skipped and the others
        // still count.
        const char *first = raid->pMembers != nullptr ? raid->pMembers->szPath : "";
        DISK_LOCATION loc{};
        if (TARVDiskPathParse(first, &loc) != 0 || loc.partNo <= 0) {
            TARV_LOG(LOG_ERR, "Bad disk path [%s]", first);
            continue;
        }
        if (loc.partNo > maxPartNo) {
            maxPartNo = loc.partNo;
            maxDisk = DiskOf(first);
        }
    }
    if (maxPartNo <= 0 || maxDisk.empty()) {
        TARV_LOG(LOG_ERR, "Failed to get max partition num of space [%s], maxPartNo=%d", space->szDevPath, maxPartNo);
        return 0;
    }
    unsigned long long start = 0;
    const long long size = RCPartitionConfigs(maxPartNo, maxDisk.c_str(), &start, nullptr);
    // Tested while still signed, because the cast below would turn a negative result into a huge
    // size.
    if (size < 0) {
        TARV_LOG(LOG_ERR, "Failed to get partition info of [%s%d]", maxDisk.c_str(), maxPartNo);
        return 0;
    }
    // Start and size are in sectors: a start of 9,000,000 and a size of 1,000,000 end at sector
    // 10,000,000, which is then turned into bytes.
    return (start + static_cast<uint64_t>(size)) * DISK_SECTOR_SIZE;
}

uint64_t ArraySize(const SPACE_MINIMAL_SIZE_REQ *request)
{
    const SPACE_INFO *space = request->pSpace;
    const uint64_t extra = SpaceSSDCacheExtraSizeGet(space);
    // Zero stands for "none yet". That works because arrays with member size 0 are skipped, so no
    // candidate is 0.
    uint64_t smallest = 0;
    for (RAID_LIST *node = space->pRaidList; node != nullptr; node = node->next) {
        const RAID_INFO *raid = node->pInfo;
        if (raid == nullptr || raid->ullMemberSize == 0)
            continue;
        // A RAID path in the request narrows the search to that one array; a null path takes them
        // all.
        if (request->szRaidPath != nullptr && strcmp(raid->szPath, request->szRaidPath) != 0)
            continue;
        uint64_t size = raid->ullMemberSize + extra;
        // Array 100 still gets the system reserve added, array 101 does not. The reserve is
        // counted in sectors, hence the multiplication.
        if (raid->mdNo <= kLastInternalMdNo) {
            const SPACE_DISK_RESERVED reserve{SPACE_RESERVED_SYSTEM, 0, request->pLayoutVersion};
            size += TARVSpaceDiskReservedSizeGet(&reserve) * DISK_SECTOR_SIZE;
        }
        // Two arrays numbered above 100 with member sizes 5,000,000 and 3,000,000 and an extra of
        // 65,536 give 3,065,536.
        if (smallest == 0 || size < smallest)
            smallest = size;
    }
    return smallest;
}

}  // namespace

int TARVSpaceMinimalDiskSizeGet(const SPACE_MINIMAL_SIZE_REQ *request, uint64_t *pSize)
{
    if (request == nullptr || request->pSpace == nullptr || pSize == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const SPACE_INFO *space = request->pSpace;
    *pSize = 0;
    return tarv::OrOutOfMemory(-1, [&] {
        // Decided before the device type is looked at. A member size of 1,000,000 gives 1,000,000
        // + 256 + 65,536 = 1,065,792.
        if (space->spaceType == SPACE_TYPE_SSD_CACHE) {
            if (space->pRaidList == nullptr || space->pRaidList->pInfo == nullptr) {
                TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
                return 0;
            }
            *pSize = space->pRaidList->pInfo->ullMemberSize + kSsdCacheMargin + SpaceSSDCacheExtraSizeGet(space);
            return 0;
        }
        switch (space->deviceType) {
        case SPACE_DEVICE_HYBRID:
            *pSize = HybridSize(space);
            break;
        case SPACE_DEVICE_DISK:
            break;
        case SPACE_DEVICE_PLAIN:
        case SPACE_DEVICE_OLD_EUNIT:
        case SPACE_DEVICE_MIXED:
        case SPACE_DEVICE_MULTI_MD:
            *pSize = ArraySize(request);
            break;
        default:
            TARV_LOG(LOG_DEBUG, "unsupport space type: %d", space->deviceType);
            break;
        }
        return 0;
    });
}
