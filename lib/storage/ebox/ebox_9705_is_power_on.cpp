/*
 * Reads the power state from bit 0x20 of register 18: 1 on, 0 off, -1 on failure. The second
 * parameter is ignored, so a word already read does not save the register access.
 */
#include "ebox_internal.h"

int TARVEBox9705IsPowerOn(EBOX_HANDLE *h, const int *)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: TLIBC_ERR_SET(TLIB_ERR_EXEC); return -1;
    case tarv::kEBoxGuardActive: return 1;
    case tarv::kEBoxGuardProceed: break;
    }
    int status = 0;
    if (tarv::EBox9705RegisterRead(h, 18, &status) == 0)
        return -1;
    return (status & 0x20) != 0 ? 1 : 0;
}
