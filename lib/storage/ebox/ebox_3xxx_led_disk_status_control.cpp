/*
 * Switches the status LED of one disk, whose zero-based number is also its output bit. The number
 * is checked against the count from MaxDiskGet before the lock is taken.
 */
#include <syslog.h>

#include "common/log.h"
#include "ebox_internal.h"

int TARVEBox3xxxLedDiskStatusControl(EBOX_HANDLE *h, int state, int disk)
{
    if (h == nullptr)
        return 0;
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: return 0;
    case tarv::kEBoxGuardActive: return 1;
    case tarv::kEBoxGuardProceed: break;
    }
    if (h->ops.MaxDiskGet == nullptr) {
        TARV_LOG(LOG_ERR, "MaxDiskGet is not implemented");
        return 0;
    }
    const int disks = h->ops.MaxDiskGet(h);
    // With five disks, 0 to 4 are accepted and 5 is refused.
    if (disks <= 0 || disk < 0 || disk >= disks)
        return 0;
    if (state != 3 && state != 4) {
        TARV_LOG(LOG_ERR, "Unsupport disk status led control");
        return 0;
    }
    if (!tarv::EBoxLock(h))
        return 0;
    // Disk 2 gives 0x04, so the other disks' bits are not named in the change.
    const int bit = 1 << disk;
    const int rc = state == 4 ? tarv::EBox3xxxOutputChange(h, 0, bit) : tarv::EBox3xxxOutputChange(h, bit, 0);
    tarv::EBoxUnlock(h);
    return rc;
}
