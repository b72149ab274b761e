#include "ebox_internal.h"

int TARVEBoxHostInfoFill(const char *szEntry, EBOX_HOST_INFO *pInfo)
{
    if (szEntry == nullptr || pInfo == nullptr || !EBoxHostInfoIdsFill(szEntry, pInfo))
        return 0;
    // A host whose handle has none of the key readers is no expansion host of ours.
    return TARVEBoxHandleGet(pInfo->szHostDir, &pInfo->handle, pInfo->hostNo) && EBoxHostInfoVendorIdFill(pInfo) &&
           EBoxHostInfoDeviceIdFill(pInfo) && EBoxHostInfoDiskListFill(pInfo) && EBoxHostInfoDeepSleepGet(pInfo);
}
