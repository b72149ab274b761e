/*
 * Reports two power supply bits of register 18 as a mask in *pState and their number as the
 * result, or -1 on failure.
 */
#include "ebox_internal.h"

int TARVEBox9705RedundantPowerStatGet(EBOX_HANDLE *h, int *pState)
{
    if (h == nullptr || pState == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: TLIBC_ERR_SET(TLIB_ERR_EXEC); return -1;
    case tarv::kEBoxGuardActive: *pState = 3; return 2;
    case tarv::kEBoxGuardProceed: break;
    }
    const int on = TARVEBox9705IsPowerOn(h, nullptr);
    // A unit that is off gives 0 and a failed check -1, and neither writes *pState.
    if (on != 1)
        return on;
    int status = 0;
    if (tarv::EBox9705RegisterRead(h, 18, &status) == 0)
        return -1;
    int state = 0, count = 0;
    // A status of 0xC0 gives state 3 and count 2; 0x80 alone gives state 2 and count 1.
    if (status & 0x40) {
        state |= 1;
        ++count;
    }
    if (status & 0x80) {
        state |= 2;
        ++count;
    }
    *pState = state;
    return count;
}
