/*
 * Returns the failed fans as a mask taken from the low bits of register 18, or -1 on failure.
 */
#include "ebox_internal.h"

int TARVEBox9705WhichFanErr(EBOX_HANDLE *h, const int *)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: TLIBC_ERR_SET(TLIB_ERR_EXEC); return -1;
    case tarv::kEBoxGuardActive: return 0;
    case tarv::kEBoxGuardProceed: break;
    }
    // A unit that is off has no running fans to report.
    if (TARVEBox9705IsPowerOn(h, nullptr) != 1)
        return 0;
    if (h->ops.FanCountGet == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_NO_OPERATION);
        return -1;
    }
    const int fans = h->ops.FanCountGet(h);
    // No fans gives 0, no failure, and a negative count is passed on as the error.
    if (fans < 1)
        return fans;
    int status = 0;
    if (tarv::EBox9705RegisterRead(h, 18, &status) == 0)
        return -1;
    // The mask keeps one bit per fan, eight at most: with two fans a status of 0x22 gives 0x2,
    // without the power bit 0x20.
    return status & ((1 << (fans < 8 ? fans : 8)) - 1);
}
