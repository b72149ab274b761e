/*
 * Prepares disks for a new space: decides the partition plan, sets up the system partitions,
 * cleans, then creates the data partitions. The plan drives the later steps, and on request it
 * goes to the caller, as does a list of the created partitions. The disks are changed step by step
 * and a failure undoes none of it; only the memory is released.
 */
#include <syslog.h>

#include <cerrno>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/space.h"

int TARVSpaceDiskInit(const SPACE_DISK_INIT *request, TLIBSZLIST **ppList, SPACE_PARTITION_LIST **ppPlan)
{
    if (ppList == nullptr && ppPlan == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters: no disk");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Both stay owned here until every step has succeeded, so the caller's pointers are not
    // written on failure.
    SPACE_PARTITION_LIST *plan = nullptr;
    TLIBSZLIST *list = nullptr;
    int type = 0;
    // The lambda lets every failing step return early and still reach the one cleanup below.
    const int ret = [&] {
        if (TARVSpaceDiskDataPartitionPlan(request, &plan, &type) != 0) {
            TARV_LOG(LOG_ERR, "Failed to decide data partition layout: %d", type);
            return -1;
        }
        // With no data partition layout the disks get no system partitions either.
        if (type != SPACE_DATA_PARTITION_NONE && TARVSpaceDiskSysPartitionCreateJoin(request->pDisks) != 0) {
            TARV_LOG(LOG_ERR, "failed to init disks for system");
            return -1;
        }
        // A clean that fails is not the end: the creation finds out whether the disks
        // can take the plan.
        TARVSpaceDiskDataPartitionClean(plan);
        if (TARVSpaceDiskDataPartitionCreate(type, plan) != 0) {
            TARV_LOG(LOG_ERR, "Failed to create partition: %d", type);
            return -1;
        }
        if (ppList != nullptr) {
            list = TLIBCSzListAlloc(128);
            if (list == nullptr) {
                TARV_LOG(LOG_ERR, "Failed to allocate list, errno=%X", errno);
                return -1;
            }
            if (TARVSpacePartitionDump2List(plan, &list) != 0) {
                TARV_LOG(LOG_ERR, "Failed to dump partition element to list");
                return -1;
            }
        }
        return 0;
    }();
    if (ret != 0) {
        TARVSpaceDiskPartitionPlanFree(plan);
        TLIBCSzListFree(list);
        return -1;
    }
    if (ppList != nullptr)
        *ppList = list;
    if (ppPlan != nullptr)
        *ppPlan = plan;
    else
        TARVSpaceDiskPartitionPlanFree(plan);
    return 0;
}
