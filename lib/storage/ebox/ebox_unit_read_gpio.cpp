/*
 * Reads a pin through the first chained host; without a host or handler it returns 0 and leaves
 * *pValue alone.
 */
#include "tarv/ebox.h"

int TARVEBoxUnitReadGPIO(EBOX_HANDLE *h, int pin, int *pValue)
{
    EBOX_HANDLE *first = h != nullptr ? h->pChain : nullptr;
    if (first == nullptr || first->ops.ReadGPIO == nullptr)
        return 0;
    return first->ops.ReadGPIO(first, pin, pValue);
}
