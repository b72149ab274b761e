/*
 * Sets the fan mode through output bits 0x400 and 0x20, under the unit's lock.
 */
#include <syslog.h>

#include "common/log.h"
#include "ebox_internal.h"

int TARVEBox3xxxFanControl(EBOX_HANDLE *h, int mode)
{
    if (h == nullptr)
        return 0;
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: return 0;
    case tarv::kEBoxGuardActive: return 1;
    case tarv::kEBoxGuardProceed: break;
    }
    // Modes 6 to 9 keep 0, so neither bit is asked for; a mode below 1 or above 9 is refused.
    int bits = 0;
    if (mode == 1)
        bits = 0x420;
    else if (mode >= 2 && mode <= 4)
        bits = 0x400;
    else if (mode == 5)
        bits = 0x20;
    else if (mode < 6 || mode > 9) {
        TARV_LOG(LOG_ERR, "Unsupport fan control");
        return 0;
    }
    if (!tarv::EBoxLock(h))
        return 0;
    // The mask names both bits whatever the mode.
    const int rc = tarv::EBox3xxxOutputChange(h, 0x420, bits);
    tarv::EBoxUnlock(h);
    return rc;
}
