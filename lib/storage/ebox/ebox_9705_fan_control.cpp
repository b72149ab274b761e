/*
 * Sets the fan speed by mapping modes 1 to 9 onto the two low bits of register 20.
 */
#include "ebox_internal.h"

int TARVEBox9705FanControl(EBOX_HANDLE *h, int mode)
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
    if (mode < 1 || mode > 9) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // Several modes share a setting: 2, 3 and 4 all write 2, and 6 to 9 write 0. Entry 0 only
    // fills the place below mode 1.
    static const int kBits[10] = {0, 3, 2, 2, 2, 1, 0, 0, 0, 0};
    return tarv::EBox9705LockedChange(h, 20, 0x03, kBits[mode]);
}
