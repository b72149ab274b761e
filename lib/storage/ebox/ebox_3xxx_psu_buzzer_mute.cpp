/*
 * Silences the power supply alarm by writing one output bit low, high and low again, all within a
 * single hold of the host's lock.
 */
#include "ebox_internal.h"

namespace {

constexpr int kBuzzer = 0x2000;
constexpr unsigned kPulseUsec = 10;

}  // namespace

int TARVEBox3xxxPsuBuzzerMute(EBOX_HANDLE *h)
{
    if (h == nullptr)
        return 0;
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: return 0;
    case tarv::kEBoxGuardActive: return 1;
    case tarv::kEBoxGuardProceed: break;
    }
    if (!tarv::EBoxLock(h))
        return 0;
    // One pulse of the buzzer bit silences the power supplies' alarm.
    int word = 0;
    // If the word cannot be rebuilt from the inputs nothing is written, since the other outputs
    // would be lost.
    int rc = TARVEBox3xxxAllInputInfoGet(h, &word);
    if (rc != 0) {
        const int off = word & ~kBuzzer;
        rc = TARVEBoxGPIOInfoSet(0, h, off, 0);
        tarv::EBoxSleep(kPulseUsec);
        // The &= remembers an earlier failure, yet the later writes are still tried so that the
        // bit ends low.
        rc &= TARVEBoxGPIOInfoSet(0, h, off | kBuzzer, 0);
        tarv::EBoxSleep(kPulseUsec);
        rc &= TARVEBoxGPIOInfoSet(0, h, off, 0);
    }
    tarv::EBoxUnlock(h);
    return rc;
}
