/*
 * Checks that the number of disks in a list lies within a space's limits, counting only disks of
 * at least the minimum size if one is set. A null list counts as 0 disks.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/space.h"

int TARVSpaceDiskCheckLimit(TLIBSZLIST *pDisks, const SPACE_DISK_LIMIT *limits)
{
    if (limits == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    int count = 0;
    const int items = pDisks != nullptr ? pDisks->nItem : 0;
    for (int i = 0; i < items; ++i) {
        const char *disk = TLIBCSzListGet(pDisks, i);
        if (limits->ullMinDiskSize == 0) {
            ++count;
            continue;
        }
        // The size is read in sectors and the limit is in bytes; a disk whose size cannot be read
        // is not counted.
        unsigned long long sectors = 0;
        if (TARVDiskSizeGet(disk, &sectors) != 1) {
            TARV_LOG(LOG_ERR, "Failed to get disk information '%s'", disk);
            continue;
        }
        if (sectors * DISK_SECTOR_SIZE >= limits->ullMinDiskSize)
            ++count;
    }
    // A negative bound is no bound: with a minimum of 2 and a maximum of -1, 3 disks pass and 1
    // fails.
    if (limits->minDisks >= 0 && limits->minDisks > count) {
        TARV_LOG(LOG_ERR, "Disks is not enough for building : diskCount=%d, minimal: %d", count, limits->minDisks);
        return -1;
    }
    if (limits->maxDisks >= 0 && limits->maxDisks < count) {
        TARV_LOG(LOG_ERR, "Disks count is too much for building : diskCount=%d, maximal: %d", count, limits->maxDisks);
        return -1;
    }
    return 0;
}
