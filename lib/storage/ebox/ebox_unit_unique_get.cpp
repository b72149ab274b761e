/*
 * Takes the model name from the first chained host, or EBOX_UNKNOWN_MODEL, without a host or
 * handler.
 */
#include "tarv/ebox.h"

const char *TARVEBoxUnitUniqueGet(EBOX_HANDLE *h)
{
    EBOX_HANDLE *first = h != nullptr ? h->pChain : nullptr;
    if (first == nullptr || first->ops.UniqueGet == nullptr)
        return EBOX_UNKNOWN_MODEL;
    return first->ops.UniqueGet(first);
}
