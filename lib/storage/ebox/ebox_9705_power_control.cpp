#include "ebox_internal.h"

namespace {

constexpr int kButtonRegister = 20;
constexpr int kPowerButton = 0x10;
// A short press switches the unit on; only a long one switches it off.
constexpr unsigned kPressOnUsec = 5 * 1000;
constexpr unsigned kPressOffUsec = 7 * 1000 * 1000;

}  // namespace

int TARVEBox9705PowerControl(EBOX_HANDLE *h, int on)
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
    const int state = TARVEBox9705IsPowerOn(h, nullptr);
    if (state == -1) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return 0;
    }
    if (state == (on != 0 ? 1 : 0))
        return 0;
    const int select = TARVEBox9705PinCmdGet(h, kButtonRegister);
    if (!tarv::EBoxLock(h)) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return 0;
    }
    // The register's other bits are written as 0 by the press and the release.
    int rc = TARVEBoxGPIOInfoSet(0, h, select | kPowerButton, 0);
    tarv::EBoxSleep(on != 0 ? kPressOnUsec : kPressOffUsec);
    if (TARVEBoxGPIOInfoSet(0, h, select, 0) == 0)
        rc = 0;
    tarv::EBoxUnlock(h);
    if (rc == 0)
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
    return rc;
}
