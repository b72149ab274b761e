/*
 * Makes a deep copy of an array description, giving it member nodes of its own.
 */
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "tarv/raid.h"

RAID_INFO *TARVRaidInfoDup(const RAID_INFO *pInfo)
{
    if (pInfo == nullptr)
        return nullptr;
    RAID_INFO *copy = TARVRaidInfoAlloc();
    if (copy == nullptr) {
        TARV_LOG(LOG_ERR, "failed to alloc, errno=%m");
        return nullptr;
    }
    *copy = *pInfo;
    // Cut the tie to the source's nodes first, or the failure path below would free them along
    // with the copy.
    copy->pMembers = nullptr;
    for (const RAID_DISK_LIST *m = pInfo->pMembers; m != nullptr; m = m->next) {
        RAID_DISK_LIST *node = TARVRaidDiskListAlloc();
        if (node == nullptr) {
            TARV_LOG(LOG_ERR, "failed to alloc, errno=%m");
            TARVRaidInfoFree(copy);
            return nullptr;
        }
        *node = *m;
        node->next = nullptr;
        // Pushing at the front leaves the copy's members in reverse order.
        TARVRaidDiskListPush(&copy->pMembers, node);
    }
    return copy;
}
