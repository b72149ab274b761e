/*
 * Enables or disables the unit's power button through output bit 0x8000, writing only when the
 * current state differs. It returns 1 on success and 0 on failure; an active error guard gives 1
 * without a write.
 */
#include "ebox_internal.h"

int TARVEBox3826PowerBtnDisableSet(EBOX_HANDLE *h, int disable)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: return 0;
    case tarv::kEBoxGuardActive: return 1;
    case tarv::kEBoxGuardProceed: break;
    }
    if (h->ops.IsPowerBtnDisabled == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_NO_OPERATION);
        return 0;
    }
    const int now = h->ops.IsPowerBtnDisabled(h);
    // Folds any nonzero request to 1 so that it compares with the queried state.
    const int wanted = disable != 0 ? 1 : 0;
    if (now == -1)
        return 0;
    if (now == wanted)
        return 1;
    if (!tarv::EBoxLock(h))
        return 0;
    const int rc = wanted ? tarv::EBox3xxxOutputChange(h, 0, 0x8000) : tarv::EBox3xxxOutputChange(h, 0x8000, 0);
    tarv::EBoxUnlock(h);
    return rc;
}
