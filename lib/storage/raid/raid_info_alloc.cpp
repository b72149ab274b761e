/*
 * Creates a zeroed array description and releases it together with its member list; zeroing leaves
 * pMembers null, so a half-filled one can be freed.
 */
#include <syslog.h>

#include <cstdlib>

#include "common/log.h"
#include "tarv/raid.h"

RAID_INFO *TARVRaidInfoAlloc(void)
{
    auto *info = static_cast<RAID_INFO *>(calloc(1, sizeof(RAID_INFO)));
    if (info == nullptr)
        TARV_LOG(LOG_ERR, "Failed to alloc node name, errno=%m");
    return info;
}

void TARVRaidInfoFree(RAID_INFO *pInfo)
{
    if (pInfo == nullptr)
        return;
    TARVRaidDiskListFree(pInfo->pMembers);
    free(pInfo);
}
