/*
 * Reads the switch mode from bit 0x20 of pin 5: 1 when set, 0 when clear, -1 on failure and -2
 * while the error guard is active.
 */
#include "ebox_internal.h"

int TARVEBox3826SwitchModeGet(EBOX_HANDLE *h)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: return -1;
    case tarv::kEBoxGuardActive: TLIBC_ERR_SET(TLIB_ERR_EXEC); return -2;
    case tarv::kEBoxGuardProceed: break;
    }
    int word = 0;
    if (TARVEBoxGPIOInfoGet(5, h, &word, 1) == 0)
        return -1;
    return (word & 0x20) != 0 ? 1 : 0;
}
