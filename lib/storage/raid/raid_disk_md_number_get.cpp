/*
 * Reads the md number that a partition's RAID superblock names: 1 when found, 0 when no superblock
 * is read, -1 for bad parameters or an array name that is not /dev/mdN.
 */
#include <syslog.h>

#include "common/log.h"
#include "raid_internal.h"

int RaidDiskMdNumberGet(const char *szPartPath, int *pMdNo)
{
    if (szPartPath == nullptr || pMdNo == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    RAID_SUPERBLOCK sb{};
    if (TARVRaidSuperblockGet(szPartPath, &sb) != 1)
        return 0;
    if (!tarv::raid::MdNumberParse(sb.szArrayDev, pMdNo)) {
        TARV_LOG(LOG_ERR, "Failed to sscanf [%s], errno=%m", sb.szArrayDev);
        return -1;
    }
    return 1;
}
