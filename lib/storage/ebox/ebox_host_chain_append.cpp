/*
 * Adds a further host to a unit: its disks join the unit's list and its handle goes to the end of
 * the unit's chain.
 */
#include "ebox_internal.h"
#include "tarv/str.h"

int EBoxHostChainAppend(EBOX_HOST_INFO *pUnit, EBOX_HANDLE *h)
{
    if (pUnit == nullptr || h == nullptr || h->ops.DeviceListGet == nullptr)
        return 0;
    char buf[128];
    if (!h->ops.DeviceListGet(h, buf, sizeof(buf)))
        return 0;
    if (pUnit->pDiskList == nullptr && (pUnit->pDiskList = TLIBCSzListAlloc(512)) == nullptr)
        return 0;
    if (TLIBCStrTok(buf, ",", &pUnit->pDiskList) < 0)
        return 0;
    // Starting from the link inside the unit's own handle lets an empty chain go the same way.
    // Linking comes last, so a failed call leaves h out of the chain.
    EBOX_HANDLE **end = &pUnit->handle.pChain;
    while (*end != nullptr)
        end = &(*end)->pChain;
    h->pChain = nullptr;
    *end = h;
    return 1;
}
