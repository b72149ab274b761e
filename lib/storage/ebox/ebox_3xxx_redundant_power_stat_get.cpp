/*
 * Reports two power supply bits as a mask in *pState and their number as the result, or -1 on
 * failure.
 */
#include "ebox_internal.h"

int TARVEBox3xxxRedundantPowerStatGet(EBOX_HANDLE *h, int *pState)
{
    if (h == nullptr || pState == nullptr)
        return -1;
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: return -1;
    case tarv::kEBoxGuardActive: *pState = 3; return 2;
    case tarv::kEBoxGuardProceed: break;
    }
    int word = 0;
    if (TARVEBoxGPIOInfoGet(4, h, &word, 1) == 0)
        return -1;
    // Only a failed power check ends the report; a unit that is merely off still has its bits
    // counted.
    if (h->ops.IsPowerOn == nullptr || h->ops.IsPowerOn(h, &word) == -1)
        return -1;
    int state = 0, count = 0;
    // A word of 0x60 gives state 3 and count 2; 0x40 alone gives state 2 and count 1.
    if (word & 0x20) {
        state |= 1;
        ++count;
    }
    if (word & 0x40) {
        state |= 2;
        ++count;
    }
    *pState = state;
    return count;
}
