/*
 * Lists the hosts, looks the disk up among them and frees the list again.
 */
#include "tarv/ebox.h"

int TARVEBoxDiskUnitNameGet(const char *szDiskPath, char *szName, int cbName)
{
    if (szDiskPath == nullptr || szName == nullptr || !TARVEBoxIsSupport())
        return -1;
    EBOX_HOST_INFO *list = nullptr;
    if (TARVEBoxHostInfoEnum(&list) < 0)
        return -1;
    // The name is written to the caller's buffer, so it outlasts the list freed next.
    int index = EBoxDiskUnitNameFormat(szDiskPath, szName, cbName, list);
    TARVEBoxHostInfoFree(list);
    return index;
}
