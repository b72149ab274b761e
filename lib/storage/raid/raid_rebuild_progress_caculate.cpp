/*
 * Adds up the rebuild progress of several arrays into one pair of done and total, which is written
 * only when each array could be read.
 */
#include <syslog.h>

#include "common/fd.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/platform.h"
#include "tarv/raid.h"

int TARVRaidRebuildProgressCalculate(TLIBSZLIST *pMdPaths, uint64_t *pullDone, uint64_t *pullTotal)
{
    if (pMdPaths == nullptr || pullDone == nullptr || pullTotal == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    uint64_t done = 0, total = 0;
    for (int i = 0; i < pMdPaths->nItem; ++i) {
        const char *path = TLIBCSzListGet(pMdPaths, i);
        tarv::UniqueFd fd(TARVPlatformGet()->mdOpen(path));
        if (!fd) {
            TARV_LOG(LOG_DEBUG, "Failed to open %s, errno=%m", path);
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return -1;
        }
        RAID_SYNC_STATUS sync{};
        if (TARVRaidRebuildStatusGet(fd.get(), &sync) != 0) {
            TARV_LOG(LOG_DEBUG, "Failed to get rebuilding status for %s, errno=0X%X",
                     path, TLIBCErrGet());
            return -1;
        }
        // With one array at 30 of 100, one requested with a total of 200 and one idle, the result
        // is 30 of 300.
        if (sync.state == RAID_SYNC_RUNNING) {
            done += sync.ullDone;
            total += sync.ullTotal;
        } else if (sync.state == RAID_SYNC_REQUESTED) {
            // A requested sync has done nothing yet, but its work still counts in the total.
            total += sync.ullTotal;
        }
    }
    *pullDone = done;
    *pullTotal = total;
    // With nothing syncing both outputs are 0, so a caller must test the total before dividing.
    return 0;
}
