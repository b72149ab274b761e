/*
 * Forwards the fan error query and pInput to the first chained host; -1 without a host or handler.
 */
#include "tarv/ebox.h"

int TARVEBoxUnitWhichFanErr(EBOX_HANDLE *h, const int *pInput)
{
    EBOX_HANDLE *first = h != nullptr ? h->pChain : nullptr;
    if (first == nullptr || first->ops.WhichFanErr == nullptr)
        return -1;
    return first->ops.WhichFanErr(first, pInput);
}
