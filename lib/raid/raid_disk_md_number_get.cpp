/*
 * Finds the md number of the array a partition belongs to, from its superblock: 1 when found, 0
 * when no superblock was obtained, -1 on bad parameters or an unreadable array name.
 */
#include <syslog.h>

#include "raid_internal.h"

int RaidDiskMdNumberGet(const char *szPartPath, int *pMdNo)
{
    if (szPartPath == nullptr || pMdNo == nullptr) {
        syslog(LOG_ERR, "%s:%d Bad parameters", __FILE_NAME__, __LINE__);
        return -1;
    }
    RAID_SUPERBLOCK sb{};
    if (TARVRaidSuperblockGet(szPartPath, &sb) != 1)
        return 0;
    if (!tarv::raid::MdNumberParse(sb.szArrayDev, pMdNo)) {
        syslog(LOG_ERR, "%s:%d Failed to sscanf [%s], errno=%m", __FILE_NAME__, __LINE__, sb.szArrayDev);
        return -1;
    }
    return 1;
}
