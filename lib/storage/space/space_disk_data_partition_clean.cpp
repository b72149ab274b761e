/*
 * Removes the data partitions from the disks of a plan, but only if the plan's first partition
 * number marks it as starting them; otherwise it returns 0 and keeps them.
 */
#include <syslog.h>

#include "common/log.h"
#include "space/space_internal.h"
#include "tarv/error.h"
#include "tarv/partition.h"
#include "tarv/space.h"

int TARVSpaceDiskDataPartitionClean(SPACE_PARTITION_LIST *plan)
{
    if (plan == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!tarv::space::PlanStartsDataPartitions(plan->partNo)) {
        TARV_LOG(LOG_ERR, "Keep data partitions: the plan starts at partition %d", plan->partNo);
        return 0;
    }
    // Only the first node's disks are cleaned. In a plan for a new hybrid space that node holds
    // every disk that later slices use.
    const int count = plan->pDisks != nullptr ? plan->pDisks->nItem : 0;
    for (int i = 0; i < count; ++i) {
        const char *disk = TLIBCSzListGet(plan->pDisks, i);
        TARV_LOG(LOG_ERR, "[Info] Clean data partition on %s", disk);
        if (TARVPartitionClean(disk, 2) != 0) {
            TARV_LOG(LOG_ERR, "Failed to clean data partition of %s", disk);
            return -1;
        }
    }
    return 0;
}
