/*
 * Only the first chained host gets the state, not the whole chain; 0 without a host or handler.
 */
#include "tarv/ebox.h"

int TARVEBoxUnitLedRaidReadyControl(EBOX_HANDLE *h, int state)
{
    EBOX_HANDLE *first = h != nullptr ? h->pChain : nullptr;
    if (first == nullptr || first->ops.LedRaidReadyControl == nullptr)
        return 0;
    return first->ops.LedRaidReadyControl(first, state);
}
