#include "tarv/ebox.h"

int DiskEBoxHostIsPowerOn(EBOX_HOST_INFO *pInfo)
{
    if (pInfo == nullptr || pInfo->handle.ops.IsPowerOn == nullptr)
        return 0;
    // A failed read (-1) counts as on: the unit's disks are then still looked for.
    return pInfo->handle.ops.IsPowerOn(&pInfo->handle, nullptr) != 0 ? 1 : 0;
}
