#include "ebox_internal.h"

namespace {

constexpr int kTries = 3;
constexpr unsigned kTryPauseUsec = 100 * 1000;

}  // namespace

int TARVEBox3xxxWhichFanErrBasic(EBOX_HANDLE *h, const int *pInput)
{
    if (h == nullptr)
        return -1;
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: return -1;
    case tarv::kEBoxGuardActive: return 0;
    case tarv::kEBoxGuardProceed: break;
    }
    // A powered unit whose fan bit is set: a fan has failed. The bit is read again
    // before a failure is believed absent, since it does not hold steady.
    for (int i = 0; i < kTries; ++i) {
        int word = 0;
        if (pInput != nullptr) {
            word = *pInput;
        } else if (TARVEBoxGPIOInfoGet(4, h, &word, 1) == 0) {
            return i == 0 ? -1 : 0;
        }
        if ((word & 0x02) == 0 && (word & 0x01) != 0)
            return 1;
        if (pInput != nullptr)
            return 0;
        if (i + 1 < kTries)
            tarv::EBoxSleep(kTryPauseUsec);
    }
    return 0;
}
