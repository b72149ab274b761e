/*
 * Switches the disks' activity lights through bit 0x40 of register 17: a nonzero request clears
 * the bit and zero sets it, with the other bits kept.
 */
#include "ebox_internal.h"

// The register's bit turns the disks' activity lights off.
int TARVEBox9705LedDiskLight(EBOX_HANDLE *h, int on)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: TLIBC_ERR_SET(TLIB_ERR_EXEC); return 0;
    case tarv::kEBoxGuardActive: return 0;
    case tarv::kEBoxGuardProceed: break;
    }
    return on != 0 ? tarv::EBox9705LockedChange(h, 17, 0x40, 0) : tarv::EBox9705LockedChange(h, 17, 0, 0x40);
}
