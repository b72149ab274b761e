/*
 * Loads the information of /dev/md0 as root and /dev/md1 as swap into one struct, which the caller
 * later releases with TARVRaidSystemFree. Both arrays must load.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/raid.h"

int TARVRaidSystemGet(RAID_SYSTEM_INFO *pSystem)
{
    if (pSystem == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Filled locally and copied out at the end, so a failed call leaves *pSystem unchanged.
    RAID_SYSTEM_INFO sys{};
    if (TARVRaidInfoGet("/dev/md0", &sys.pRoot) != 1) {
        TARV_LOG(LOG_ERR, "Failed to get information of /dev/md0, errno=0x%X.",
                 TLIBCErrGet());
        // Set after logging, because the log line prints the error that was there before.
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        TARVRaidSystemFree(&sys);
        return -1;
    }
    if (TARVRaidInfoGet("/dev/md1", &sys.pSwap) != 1) {
        TARV_LOG(LOG_ERR, "Failed to get information of /dev/md1, errno=0x%X.",
                 TLIBCErrGet());
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        TARVRaidSystemFree(&sys);
        return -1;
    }
    *pSystem = sys;
    return 0;
}

void TARVRaidSystemFree(RAID_SYSTEM_INFO *pSystem)
{
    if (pSystem == nullptr)
        return;
    TARVRaidInfoFree(pSystem->pRoot);
    TARVRaidInfoFree(pSystem->pSwap);
    // Clearing both pointers keeps a second call on the same struct from releasing the same memory
    // again.
    pSystem->pRoot = nullptr;
    pSystem->pSwap = nullptr;
}
