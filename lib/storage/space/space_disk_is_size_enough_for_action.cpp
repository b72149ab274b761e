/*
 * Checks whether the given disks are large enough for a task on a space: 0 if all are, 1 if one is
 * too small, -1 on error. The minimum comes from the space and the system's current partition
 * layout. When a hybrid space is expanded, a disk that matches a present member in size passes
 * without meeting that minimum.
 */
#include <syslog.h>

#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/partition.h"
#include "tarv/space.h"
#include "tarv/list.h"

int TARVSpaceDiskIsSizeEnoughForAction(int task, const SPACE_INFO *space, TLIBSZLIST *pDisks)
{
    if (space == nullptr || pDisks == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int version = 0;
    if (TARVPartitionSystemLayoutGet(&version) != 0) {
        TARV_LOG(LOG_ERR, "Failed to get partition layout");
        return -1;
    }
    const SPACE_MINIMAL_SIZE_REQ request{space, nullptr, &version};
    uint64_t minimal = 0;
    if (TARVSpaceMinimalDiskSizeGet(&request, &minimal) != 0) {
        TARV_LOG(LOG_ERR, "Failed to get minial disk size of space: [%s]", space->szDevPath);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        // A hybrid space grows by disks as large as one of its own, whatever its slices.
        std::vector<unsigned long long> memberSizes;
        // For other tasks and device types memberSizes stays empty, so the minimum alone decides.
        const bool sameSize = space->deviceType == SPACE_DEVICE_HYBRID && task == SPACE_TASK_EXPAND;
        if (sameSize) {
            tarv::ListOwner disks(TLIBCSzListAlloc(512));
            if (disks.p == nullptr) {
                TARV_LOG(LOG_ERR, "Failed to alloc list");
                return -1;
            }
            const int rc = TARVSpaceDiskEnum(space, disks.addr());
            // A failed enumeration skips the loop, because the list may then be incomplete; the
            // error is returned just after it.
            for (int i = 0; rc >= 0 && i < disks.p->nItem; ++i) {
                unsigned long long sectors = 0;
                const char *disk = TLIBCSzListGet(disks.p, i);
                if (TARVDiskSizeGet(disk, &sectors) != 1) {
                    TARV_LOG(LOG_ERR, "Failed to get disk size: [%s]", disk);
                    return -1;
                }
                memberSizes.push_back(sectors);
            }
            if (rc < 0) {
                TARV_LOG(LOG_ERR, "Failed to get space disks");
                return -1;
            }
        }
        for (int i = 0; i < pDisks->nItem; ++i) {
            const char *disk = TLIBCSzListGet(pDisks, i);
            unsigned long long sectors = 0;
            if (TARVDiskSizeGet(disk, &sectors) != 1) {
                TARV_LOG(LOG_ERR, "Failed to get disk size: [%s]", disk);
                return -1;
            }
            // The match must be exact to the sector. With members of 1000 and 2000 sectors, a disk
            // of 2000 passes at once, while one of 2001 still has to reach the minimum.
            bool same = false;
            for (unsigned long long m : memberSizes)
                same = same || m == sectors;
            if (same)
                continue;
            // Disk sizes come in sectors, so they are multiplied up before the comparison with the
            // minimum. A disk of exactly the minimum is accepted.
            if (sectors * DISK_SECTOR_SIZE < minimal)
                return 1;
        }
        return 0;
    });
}
