/*
 * Writes a GPIO value through the first chained host; 0 without a host or handler.
 */
#include "tarv/ebox.h"

int TARVEBoxUnitWriteGPIO(EBOX_HANDLE *h, int value)
{
    EBOX_HANDLE *first = h != nullptr ? h->pChain : nullptr;
    if (first == nullptr || first->ops.WriteGPIO == nullptr)
        return 0;
    return first->ops.WriteGPIO(first, value);
}
