/*
 * Creates single plan nodes, each with its own disk list, and frees whole chains together with
 * those lists.
 */
#include <syslog.h>

#include <cstdlib>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/space.h"

SPACE_PARTITION_LIST *TARVSpacePartitionListAlloc(void)
{
    // Zeroed memory leaves the next pointer null, so a new node is already a valid chain of one.
    auto *node = static_cast<SPACE_PARTITION_LIST *>(calloc(1, sizeof(SPACE_PARTITION_LIST)));
    if (node == nullptr) {
        TARV_LOG(LOG_ERR, "failed to allocate for partition list, err='%m'");
        return nullptr;
    }
    node->pDisks = TLIBCSzListAlloc(128);
    if (node->pDisks == nullptr) {
        TARV_LOG(LOG_ERR, "failed to allocate for partition list, errno=0x%X", TLIBCErrGet());
        free(node);
        return nullptr;
    }
    return node;
}

void TARVSpaceDiskPartitionPlanFree(SPACE_PARTITION_LIST *plan)
{
    while (plan != nullptr) {
        // Read before the node is freed, since the link lives inside it.
        SPACE_PARTITION_LIST *next = plan->next;
        TLIBCSzListFree(plan->pDisks);
        free(plan);
        plan = next;
    }
}
