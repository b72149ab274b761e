/*
 * Returns the failed fans as a mask with bit 0 for the first fan, or -1 on failure. Several spaced
 * reads are merged, then the fan bits are shifted down from bit 2 and, on some models, two of them
 * are exchanged.
 */
#include "ebox_internal.h"

namespace {

constexpr int kReads = 3;
constexpr unsigned kReadPauseUsec = 100 * 1000;

}  // namespace

int TARVEBox3xxxWhichFanErr(EBOX_HANDLE *h, const int *)
{
    if (h == nullptr)
        return -1;
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: return -1;
    case tarv::kEBoxGuardActive: return 0;
    case tarv::kEBoxGuardProceed: break;
    }
    if (h->ops.FanCountGet == nullptr)
        return -1;
    const int fans = h->ops.FanCountGet(h);
    // No fans means no failures, and a negative count is passed on as the error.
    if (fans <= 0)
        return fans;
    const tarv::EBoxModel *model = tarv::EBoxHandleModel(h, tarv::kEBoxFamily3xxx);
    const bool twelveBay = model != nullptr && model->group == 1;
    const int pin = twelveBay ? 6 : 1;
    // A fan counts as failed when any of the reads shows it.
    int seen = 0;
    for (int i = 0; i < kReads; ++i) {
        if (i > 0)
            tarv::EBoxSleep(kReadPauseUsec);
        int word = 0;
        if (TARVEBoxGPIOInfoGet(pin, h, &word, 1) == 0)
            return -1;
        // A unit found off on any read reports no failed fans, even if an earlier read showed one.
        if (h->ops.IsPowerOn == nullptr || h->ops.IsPowerOn(h, &word) != 1)
            return 0;
        seen |= word;
    }
    int failed = 0;
    // With three fans, a seen value of 0x14 gives 0x5, the first and third. The limit of 30 keeps
    // the tested bit within 31.
    for (int j = 0; j < fans && j < 30; ++j)
        if (seen & (1 << (2 + j)))
            failed |= 1 << j;
    // These models' first and third fans are wired the other way round.
    if (twelveBay && model->fanSwap) {
        const int first = failed & 0x1, third = failed & 0x4;
        // Here 0x1 becomes 0x4 and 0x4 becomes 0x1, while the second fan's 0x2 stays put.
        failed = (failed & ~0x5) | (first << 2) | (third >> 2);
    }
    return failed;
}
