/*
 * Tells from bit 0x20 of register 20 whether the power button is disabled: 1 for yes, 0 for no,
 * and -1 on failure, which must not be taken for yes.
 */
#include "ebox_internal.h"

int TARVEBox9705IsPowerBtnDisabled(EBOX_HANDLE *h)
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
    int reg = 0;
    if (tarv::EBox9705RegisterRead(h, 20, &reg) == 0)
        return -1;
    return (reg & 0x20) != 0 ? 1 : 0;
}
