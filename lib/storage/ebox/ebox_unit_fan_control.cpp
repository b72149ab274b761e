/*
 * Passes the fan mode to the unit's first host, or returns 0 without one.
 */
#include "tarv/ebox.h"

int TARVEBoxUnitFanControl(EBOX_HANDLE *h, int mode)
{
    EBOX_HANDLE *first = h != nullptr ? h->pChain : nullptr;
    if (first == nullptr || first->ops.FanControl == nullptr)
        return 0;
    return first->ops.FanControl(first, mode);
}
