/*
 * Silences the power supply alarm by writing the buzzer bit of register 17 low, high and low again
 * under one hold of the lock, with the register's other bits kept as read.
 */
#include "ebox_internal.h"

namespace {

constexpr int kBuzzerRegister = 17;
constexpr int kBuzzer = 0x20;
constexpr unsigned kPulseUsec = 10;

}  // namespace

int TARVEBox9705PsuBuzzerMute(EBOX_HANDLE *h)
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
    const int select = TARVEBox9705PinCmdGet(h, kBuzzerRegister);
    if (!tarv::EBoxLock(h)) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return 0;
    }
    // One pulse of the buzzer bit silences the power supplies' alarm.
    int reg = 0;
    // The last argument is 0 because the lock is already held here.
    int rc = TARVEBoxGPIOInfoGet(kBuzzerRegister, h, &reg, 0);
    if (rc != 0) {
        // The read value is cut to the register's eight bits before the select is added above
        // them: 0x3F becomes 0x1F with the buzzer off.
        const int off = select | (reg & 0xFF & ~kBuzzer);
        rc = TARVEBoxGPIOInfoSet(0, h, off, 0);
        tarv::EBoxSleep(kPulseUsec);
        rc &= TARVEBoxGPIOInfoSet(0, h, off | kBuzzer, 0);
        tarv::EBoxSleep(kPulseUsec);
        // This write is tried even after a failed one, so that the bit is not left high.
        rc &= TARVEBoxGPIOInfoSet(0, h, off, 0);
    }
    tarv::EBoxUnlock(h);
    if (rc == 0)
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
    return rc;
}
