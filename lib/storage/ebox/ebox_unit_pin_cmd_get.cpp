/*
 * Translates a pin through the first chained host; without a handler the pin comes back unchanged.
 */
#include "tarv/ebox.h"

int TARVEBoxUnitPinCmdGet(EBOX_HANDLE *h, int pin)
{
    EBOX_HANDLE *first = h != nullptr ? h->pChain : nullptr;
    if (first == nullptr || first->ops.PinCmdGet == nullptr)
        return pin;
    return first->ops.PinCmdGet(first, pin);
}
