/*
 * Shows the RAID-ready state through a two-bit field of register 20; state 0 leaves both bits
 * clear.
 */
#include "ebox_internal.h"

int TARVEBox9705LedRaidReadyControl(EBOX_HANDLE *h, int state)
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
    if (state < 0 || state > 2) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    static const int kBits[3] = {0, 0x04, 0x08};
    // Clearing 0x0C first keeps the two states exclusive, and the fan and power button bits of the
    // same register are not touched.
    return tarv::EBox9705LockedChange(h, 20, 0x0C, kBits[state]);
}
