/*
 * Derives a fan speed code from pin 4: 4 when bit 0x08 is set, otherwise 6. Failures, a unit not
 * on and a set bit 0x01 all give 1.
 */
#include "ebox_internal.h"

int TARVEBox3xxxFanSpeedGet(EBOX_HANDLE *h)
{
    if (h == nullptr)
        return 1;
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: return 1;
    case tarv::kEBoxGuardActive: return 6;
    case tarv::kEBoxGuardProceed: break;
    }
    int word = 0;
    if (TARVEBoxGPIOInfoGet(4, h, &word, 1) == 0)
        return 1;
    if (h->ops.IsPowerOn == nullptr || h->ops.IsPowerOn(h, &word) != 1 || (word & 0x01) != 0)
        return 1;
    return (word & 0x08) != 0 ? 4 : 6;
}
