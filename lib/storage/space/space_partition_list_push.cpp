/*
 * Appends a node, with whatever chain hangs from it, to the end of a linked plan.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/space.h"

int TARVSpacePartitionListPush(SPACE_PARTITION_LIST **ppList, SPACE_PARTITION_LIST *node)
{
    if (ppList == nullptr || node == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Following the links' addresses lets an empty list need no special case.
    SPACE_PARTITION_LIST **tail = ppList;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    return 0;
}
