/*
 * Gives the switch mode as the lowest bit of register 19, or a negative value when it cannot be
 * told.
 */
#include "ebox_internal.h"

int TARVEBox9705SwitchModeGet(EBOX_HANDLE *h)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: TLIBC_ERR_SET(TLIB_ERR_EXEC); return -1;
    // The -2 lets callers tell an active guard from a failed read.
    case tarv::kEBoxGuardActive: TLIBC_ERR_SET(TLIB_ERR_EXEC); return -2;
    case tarv::kEBoxGuardProceed: break;
    }
    int reg = 0;
    if (tarv::EBox9705RegisterRead(h, 19, &reg) == 0)
        return -1;
    return reg & 0x01;
}
