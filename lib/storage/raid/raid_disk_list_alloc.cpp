/*
 * Allocates zeroed member nodes, so a new node has no successor, and frees whole lists; a null
 * head is accepted.
 */
#include <syslog.h>

#include <cstdlib>

#include "common/log.h"
#include "tarv/raid.h"

RAID_DISK_LIST *TARVRaidDiskListAlloc(void)
{
    auto *node = static_cast<RAID_DISK_LIST *>(calloc(1, sizeof(RAID_DISK_LIST)));
    if (node == nullptr)
        TARV_LOG(LOG_DEBUG, "Failed to alloc disk list, errno = %m");
    return node;
}

void TARVRaidDiskListFree(RAID_DISK_LIST *pHead)
{
    while (pHead != nullptr) {
        // Read before free, as the link lives in the node.
        RAID_DISK_LIST *next = pHead->next;
        free(pHead);
        pHead = next;
    }
}
