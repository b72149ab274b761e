/*
 * Builds an array with one entry per disk, holding its path, its size and the room left after the
 * reserves. Under high availability the size may first be lowered to the limit for the data
 * partition. The array is published only when every disk could be read, and the caller then owns
 * it.
 */
#include <syslog.h>

#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/ha.h"
#include "tarv/space.h"

namespace {

// The data partition whose size the high-availability library may cap.
constexpr int kHADataPartition = 3;

}  // namespace

int TARVSpaceDiskSizeEnum(TLIBSZLIST *pDisks, int layoutVersion, SPACE_DISK_SIZE **ppSizes)
{
    // *ppSizes must start as null, so an array from an earlier call can't be overwritten and lost.
    if (pDisks == nullptr || ppSizes == nullptr || *ppSizes != nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const int count = pDisks->nItem;
    // An empty list still allocates one element, so a null result always means failure. The zeroed
    // memory also supplies the defaults relied on below.
    auto *sizes = static_cast<SPACE_DISK_SIZE *>(calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(SPACE_DISK_SIZE)));
    if (sizes == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc for disk size, errno=%m");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const bool ha = TARVHAIsRunning() == 1;
    for (int i = 0; i < count; ++i) {
        const char *disk = TLIBCSzListGet(pDisks, i);
        unsigned long long size = 0;
        if (disk == nullptr || TARVDiskSizeGet(disk, &size) != 1) {
            TARV_LOG(LOG_ERR, "failed to get disk '%s' size", disk != nullptr ? disk : "");
            free(sizes);
            return -1;
        }
        if (ha) {
            // A result of 0 sets no limit, and one at or above the real size is ignored, so the
            // size can only shrink.
            const unsigned long long haSize = TARVHAGetPartitionSizeForward(disk, kHADataPartition);
            if (haSize != 0 && haSize < size) {
                TARV_LOG(LOG_ERR, "Change the ullDiskSize from %llu => %llu.", size, haSize);
                size = haSize;
            }
        }
        SPACE_DISK_SIZE &s = sizes[i];
        // The last byte is never written and stays zero from calloc, which ends even a truncated
        // path.
        strncpy(s.szDiskPath, disk, sizeof(s.szDiskPath) - 1);
        s.ullDiskSize = size;
        // TARVSpaceDiskReservedSizeGet rejects a remainder request for size 0. Skipping it leaves
        // both room fields at 0.
        if (size == 0)
            continue;  // nothing to reserve from, no room
        int version = layoutVersion;
        const SPACE_DISK_RESERVED remainder{SPACE_RESERVED_REMAINDER, size, &version};
        const SPACE_DISK_RESERVED system{SPACE_RESERVED_SYSTEM | SPACE_RESERVED_REMAINDER, size, &version};
        // Given a nonzero size and a version, neither call can take an error path, so a 0 here
        // really means no reserve.
        const uint64_t r1 = TARVSpaceDiskReservedSizeGet(&remainder);
        const uint64_t r2 = TARVSpaceDiskReservedSizeGet(&system);
        // A disk no larger than its reserve has no room; the difference never wraps.
        s.ullUsableSize = size > r1 ? size - r1 : 0;
        s.ullUnallocSize = size > r2 ? size - r2 : 0;
    }
    *ppSizes = sizes;
    return count;
}
