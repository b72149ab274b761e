/*
 * Changes one disk's status bit in register 17 and leaves the others alone; state 4 sets it and
 * state 3 clears it.
 */
#include "ebox_internal.h"

int TARVEBox9705LedDiskStatusControl(EBOX_HANDLE *h, int state, int disk)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: TLIBC_ERR_SET(TLIB_ERR_NO_OPERATION); return 0;
    case tarv::kEBoxGuardActive: return 1;
    case tarv::kEBoxGuardProceed: break;
    }
    if (h->ops.MaxDiskGet == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_NO_OPERATION);
        return 0;
    }
    // Disks count from 0, so the maximum itself is out of range. A negative number must be refused
    // before the shift below, which it would make undefined.
    if (disk < 0 || disk >= h->ops.MaxDiskGet(h) || (state != 3 && state != 4)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // Disk 3 gives 0x08.
    const int bit = 1 << disk;
    return state == 4 ? tarv::EBox9705LockedChange(h, 17, 0, bit) : tarv::EBox9705LockedChange(h, 17, bit, 0);
}
