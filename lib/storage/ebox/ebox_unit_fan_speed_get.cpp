/*
 * Takes the fan speed from the unit's first chained host; 1 without a host or handler.
 */
#include "tarv/ebox.h"

int TARVEBoxUnitFanSpeedGet(EBOX_HANDLE *h)
{
    EBOX_HANDLE *first = h != nullptr ? h->pChain : nullptr;
    if (first == nullptr || first->ops.FanSpeedGet == nullptr)
        return 1;
    return first->ops.FanSpeedGet(first);
}
