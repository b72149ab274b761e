/*
 * Sets the status lights of all disks in one locked change of register 17; state 4 sets the bits
 * and state 3 clears them.
 */
#include "ebox_internal.h"

int TARVEBox9705LedDiskStatusAllControl(EBOX_HANDLE *h, int state)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: TLIBC_ERR_SET(TLIB_ERR_EXEC); return 0;
    case tarv::kEBoxGuardActive: return 1;
    case tarv::kEBoxGuardProceed: break;
    }
    if (state != 3 && state != 4) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // Only the low five bits are named, so the buzzer bit 0x20 and the activity bit 0x40 in the
    // same register are kept.
    return state == 4 ? tarv::EBox9705LockedChange(h, 17, 0, 0x1F) : tarv::EBox9705LockedChange(h, 17, 0x1F, 0);
}
