/*
 * Stops an array and then cleans its superblocks.
 */
#include <syslog.h>

#include "common/log.h"
#include "raid_internal.h"

int TARVRaidRemove(const RAID_INFO *pInfo)
{
    if (pInfo == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    char uuid[64] = "";
    // The UUID is read while the array still runs, since the cleaning after the stop needs it.
    const int haveUuid = TARVRaidUUIDGet(pInfo->szPath, uuid, sizeof(uuid));
    if (TARVRaidStop(pInfo->szPath) != 0)
        return -1;
    // Without a UUID the array is stopped but no superblock is touched.
    if (haveUuid == 1) {
        TARV_LOG(LOG_ERR, "[Info] clean RAID superblock of %s", pInfo->szPath);
        // A superblock left behind would let the removed array assemble again.
        if (TARVRaidCleanSuperblock(pInfo, uuid) != 0)
            return -1;
    }
    return 0;
}
