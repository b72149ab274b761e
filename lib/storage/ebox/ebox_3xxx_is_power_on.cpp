/*
 * Reads the power state from bit 0x02, where a clear bit means on. The caller's word is used when
 * given, which saves a pin read.
 */
#include "ebox_internal.h"

int TARVEBox3xxxIsPowerOn(EBOX_HANDLE *h, const int *pInput)
{
    if (h == nullptr)
        return -1;
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: return -1;
    case tarv::kEBoxGuardActive: return 1;
    case tarv::kEBoxGuardProceed: break;
    }
    int word = 0;
    if (pInput != nullptr)
        word = *pInput;
    else if (TARVEBoxGPIOInfoGet(4, h, &word, 1) == 0)
        return -1;
    return (word & 0x02) == 0 ? 1 : 0;
}
