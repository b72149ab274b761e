/*
 * Hands the power request to the first chained host; 0 without a host or handler.
 */
#include "tarv/ebox.h"

int TARVEBoxUnitPowerControl(EBOX_HANDLE *h, int on)
{
    EBOX_HANDLE *first = h != nullptr ? h->pChain : nullptr;
    if (first == nullptr || first->ops.PowerControl == nullptr)
        return 0;
    return first->ops.PowerControl(first, on);
}
