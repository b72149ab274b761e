/*
 * Splits the host's comma-separated device list into a string list for the record.
 */
#include "ebox_internal.h"
#include "tarv/str.h"

int EBoxHostInfoDiskListFill(EBOX_HOST_INFO *pInfo)
{
    if (pInfo == nullptr || pInfo->handle.ops.DeviceListGet == nullptr)
        return 0;
    char buf[128];
    if (!pInfo->handle.ops.DeviceListGet(&pInfo->handle, buf, sizeof(buf)))
        return 0;
    TLIBSZLIST *list = TLIBCSzListAlloc(512);
    if (list == nullptr)
        return 0;
    if (TLIBCStrTok(buf, ",", &list) < 0) {
        TLIBCSzListFree(list);
        return 0;
    }
    // The old list goes only once the new one is parsed, so a failure leaves the record unchanged.
    TLIBCSzListFree(pInfo->pDiskList);
    pInfo->pDiskList = list;
    return 1;
}
