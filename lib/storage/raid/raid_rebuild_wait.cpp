/*
 * Polls an array until its sync has ended, then checks its status against the caller's mask. Each
 * round sleeps first, so even a finished array takes one period of 30 seconds. A sync that goes on
 * is waited for without a limit.
 */
#include <syslog.h>

#include "common/log.h"
#include "raid_internal.h"
#include "tarv/error.h"

namespace {

constexpr unsigned kPeriodSeconds = 30;
constexpr int kMaxFailedReads = 6;
constexpr int kMaxDegradedPeriods = 6;

}  // namespace

int TARVRaidRebuildWait(const char *szMdPath, int statusMask)
{
    if (szMdPath == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    int failedReads = 0;
    int degradedPeriods = 0;
    for (;;) {
        tarv::raid::ClockSleep(kPeriodSeconds);
        RAID_INFO *pInfo = nullptr;
        const int ret = TARVRaidInfoGet(szMdPath, &pInfo);
        if (ret != 1) {
            // Failures are summed over the whole wait and a good read does not reset them; a
            // stopped array, return 0, counts too.
            if (++failedReads >= kMaxFailedReads) {
                TARV_LOG(LOG_ERR, "Failed to get %s info, error=[0x%X], return=%d, retry=%d", szMdPath, TLIBCErrGet(),
                         ret, failedReads);
                return -1;
            }
            continue;
        }
        const int syncState = pInfo->sync.state;
        const bool slotsMissing = pInfo->raidDisks - pInfo->spareDisks != pInfo->activeDisks;
        const RAID_STATUS status = pInfo->status;
        TARVRaidInfoFree(pInfo);
        if (syncState != RAID_SYNC_NONE)
            continue;
        // A degraded array short of members gets six more rounds, about 180 seconds, in which a
        // rebuild may start. With 4 slots, 0 spares and 3 active one is missing; with 1 spare, 4 -
        // 1 = 3 and none is.
        if (slotsMissing && (status & RAID_STATUS_DEGRADED) != 0 && degradedPeriods++ < kMaxDegradedPeriods)
            continue;
        // A mask of 0 accepts any status.
        if (statusMask != 0 && (status & statusMask) == 0) {
            TARV_LOG(LOG_DEBUG, "%s build error, status is %d, rebuilding: %d", szMdPath, status, syncState);
            return -1;
        }
        return 0;
    }
}
