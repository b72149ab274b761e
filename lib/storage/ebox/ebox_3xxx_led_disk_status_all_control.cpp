/*
 * Switches the status LEDs of disks 0 to 4 together, one output bit each, hence 0x1F. Only states
 * 3 and 4 are accepted, and others are refused before the lock is taken.
 */
#include <syslog.h>

#include "common/log.h"
#include "ebox_internal.h"

int TARVEBox3xxxLedDiskStatusAllControl(EBOX_HANDLE *h, int state)
{
    if (h == nullptr)
        return 0;
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: return 0;
    case tarv::kEBoxGuardActive: return 1;
    case tarv::kEBoxGuardProceed: break;
    }
    if (state != 3 && state != 4) {
        TARV_LOG(LOG_ERR, "Unsupport disk status led control");
        return 0;
    }
    if (!tarv::EBoxLock(h))
        return 0;
    const int rc = state == 4 ? tarv::EBox3xxxOutputChange(h, 0, 0x1F) : tarv::EBox3xxxOutputChange(h, 0x1F, 0);
    tarv::EBoxUnlock(h);
    return rc;
}
