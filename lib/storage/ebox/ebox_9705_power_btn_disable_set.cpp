/*
 * Enables or disables the power button through bit 0x20 of register 20, writing only when the
 * present state differs from the wanted one.
 */
#include "ebox_internal.h"

int TARVEBox9705PowerBtnDisableSet(EBOX_HANDLE *h, int disable)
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
    if (h->ops.IsPowerBtnDisabled == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_NO_OPERATION);
        return 0;
    }
    const int now = h->ops.IsPowerBtnDisabled(h);
    // Any nonzero request is made 1 so that it can be compared with the state just read.
    const int wanted = disable != 0 ? 1 : 0;
    if (now == -1) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return 0;
    }
    // Being in the wanted state already counts as success.
    if (now == wanted)
        return 1;
    return wanted ? tarv::EBox9705LockedChange(h, 20, 0, 0x20) : tarv::EBox9705LockedChange(h, 20, 0x20, 0);
}
