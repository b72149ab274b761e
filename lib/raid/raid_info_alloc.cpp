/*
 * Allocates a zeroed RAID_INFO, its member list therefore empty, and frees one together with its
 * members; freeing null does nothing.
 */
#include <syslog.h>

#include <cstdlib>

#include "tarv/raid.h"

RAID_INFO *TARVRaidInfoAlloc(void)
{
    auto *info = static_cast<RAID_INFO *>(calloc(1, sizeof(RAID_INFO)));
    if (info == nullptr)
        syslog(LOG_ERR, "%s:%d Failed to alloc node name, errno=%m", __FILE_NAME__, __LINE__);
    return info;
}

void TARVRaidInfoFree(RAID_INFO *pInfo)
{
    if (pInfo == nullptr)
        return;
    TARVRaidDiskListFree(pInfo->pMembers);
    free(pInfo);
}
