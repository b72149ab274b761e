/*
 * Shows the RAID-ready state on the LED by replacing a two-bit field of the output word under the
 * host's lock; state 0 leaves both bits clear.
 */
#include <syslog.h>

#include "common/log.h"
#include "ebox_internal.h"

int TARVEBox3xxxLedRaidReadyControl(EBOX_HANDLE *h, int state)
{
    if (h == nullptr)
        return 0;
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: return 0;
    case tarv::kEBoxGuardActive: return 1;
    case tarv::kEBoxGuardProceed: break;
    }
    int set = 0;
    switch (state) {
    case 0: break;
    case 1: set = 0x800; break;
    case 2: set = 0x1000; break;
    default:
        TARV_LOG(LOG_ERR, "Unsupport raid ready led control");
        return 0;
    }
    if (!tarv::EBoxLock(h))
        return 0;
    // Both bits are cleared before one is set, so going from state 1 to 2 drops 0x800 as 0x1000
    // comes on.
    const int rc = tarv::EBox3xxxOutputChange(h, 0x1800, set);
    tarv::EBoxUnlock(h);
    return rc;
}
