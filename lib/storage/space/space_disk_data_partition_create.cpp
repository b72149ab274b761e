/*
 * Turns a partition plan into real partitions on its disks. The type selects one primary data
 * partition per disk or a series of logical ones; other types do nothing and succeed. Both ways
 * clear old data partitions before creating new ones, and both stop at the first failed creation,
 * leaving the partitions made so far in place.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/partition.h"
#include "tarv/space.h"

namespace {

int DiskCount(const SPACE_PARTITION_LIST *node) { return node->pDisks != nullptr ? node->pDisks->nItem : 0; }

int CreatePrimary(SPACE_PARTITION_LIST *plan)
{
    for (SPACE_PARTITION_LIST *node = plan; node != nullptr; node = node->next) {
        for (int i = 0; i < DiskCount(node); ++i) {
            const char *disk = TLIBCSzListGet(node->pDisks, i);
            TARV_LOG(LOG_ERR, "[Info] Create primary data partition on %s", disk);
            // The result of the cleaning is not checked; the creation right after it decides
            // whether the disk succeeds.
            TARVPartitionClean(disk, 2);
            if (TARVPartitionCreate(disk, PARTITION_CREATE_DATA, nullptr) != 0) {
                TARV_LOG(LOG_ERR, "Failed to create single primary partition of %s", disk);
                return -1;
            }
        }
    }
    return 0;
}

int CreateLogical(SPACE_PARTITION_LIST *plan)
{
    int version = 0;
    if (TARVPartitionSystemLayoutGet(&version) != 0) {
        TARV_LOG(LOG_ERR, "Failed to get partition layout");
        return -1;
    }
    const int typeId = TLIBCConfSupportRaid() ? PARTITION_TYPE_RAID : PARTITION_TYPE_LINUX;
    // The cleaning runs once, before the loop: one disk may appear in several nodes, and cleaning
    // per node would wipe the slices just created.
    if (TARVSpaceDiskDataPartitionClean(plan) != 0)
        return -1;
    for (SPACE_PARTITION_LIST *node = plan; node != nullptr; node = node->next) {
        // This ends the whole run and not just one node, so the plan must be ordered by rising
        // partition number, as the hybrid planner builds it.
        if (node->partNo > SPACE_LAST_LOGICAL_PARTITION)
            return 0;
        for (int i = 0; i < DiskCount(node); ++i) {
            const char *disk = TLIBCSzListGet(node->pDisks, i);
            TARV_LOG(LOG_ERR, "[Info] Create multiple logical partition on %s, partNo: %d", disk, node->partNo);
            if (TARVPartitionLogicalCreate(disk, &version, node->partNo, node->ullSize, typeId) != 0) {
                TARV_LOG(LOG_ERR, "Failed to create multiple logical partition of %s, partNo: %d, size: %llu", disk,
                         node->partNo, static_cast<unsigned long long>(node->ullSize));
                return -1;
            }
        }
    }
    return 0;
}

}  // namespace

int TARVSpaceDiskDataPartitionCreate(int type, SPACE_PARTITION_LIST *plan)
{
    if (plan == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    switch (type) {
    case SPACE_DATA_PARTITION_PRIMARY:
        return CreatePrimary(plan);
    case SPACE_DATA_PARTITION_LOGICAL:
        return CreateLogical(plan);
    default:
        return 0;  // whole disks need no partition
    }
}
