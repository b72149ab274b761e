/*
 * Allocates zeroed disk list nodes and frees whole lists, reading each successor before its node
 * goes; a null head is an empty list.
 */
#include <syslog.h>

#include <cstdlib>

#include "tarv/raid.h"

RAID_DISK_LIST *TARVRaidDiskListAlloc(void)
{
    auto *node = static_cast<RAID_DISK_LIST *>(calloc(1, sizeof(RAID_DISK_LIST)));
    if (node == nullptr)
        syslog(LOG_DEBUG, "%s:%d Failed to alloc disk list, errno = %m", __FILE_NAME__, __LINE__);
    return node;
}

void TARVRaidDiskListFree(RAID_DISK_LIST *pHead)
{
    while (pHead != nullptr) {
        RAID_DISK_LIST *next = pHead->next;
        free(pHead);
        pHead = next;
    }
}
