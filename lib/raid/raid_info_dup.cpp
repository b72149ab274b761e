/*
 * Copies a RAID_INFO with a member list of its own, so that either list can be freed without the
 * other; null in or a failed allocation gives null.
 */
#include <syslog.h>

#include <cstring>

#include "tarv/raid.h"

RAID_INFO *TARVRaidInfoDup(const RAID_INFO *pInfo)
{
    if (pInfo == nullptr)
        return nullptr;
    RAID_INFO *copy = TARVRaidInfoAlloc();
    if (copy == nullptr) {
        syslog(LOG_ERR, "%s:%d failed to alloc, errno=%m", __FILE_NAME__, __LINE__);
        return nullptr;
    }
    *copy = *pInfo;
    // Must precede the loop: on a failed allocation TARVRaidInfoFree would otherwise free the
    // original's members through the copy.
    copy->pMembers = nullptr;
    for (const RAID_DISK_LIST *m = pInfo->pMembers; m != nullptr; m = m->next) {
        RAID_DISK_LIST *node = TARVRaidDiskListAlloc();
        if (node == nullptr) {
            syslog(LOG_ERR, "%s:%d failed to alloc, errno=%m", __FILE_NAME__, __LINE__);
            TARVRaidInfoFree(copy);
            return nullptr;
        }
        *node = *m;
        node->next = nullptr;
        TARVRaidDiskListPush(&copy->pMembers, node);
    }
    return copy;
}
