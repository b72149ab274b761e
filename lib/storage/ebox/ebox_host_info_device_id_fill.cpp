/*
 * Copies the device id from the handle's DeviceIdGet slot into the record through a 128-byte
 * buffer; on failure the field is left untouched.
 */
#include <cstring>

#include "ebox_internal.h"

int EBoxHostInfoDeviceIdFill(EBOX_HOST_INFO *pInfo)
{
    if (pInfo == nullptr || pInfo->handle.ops.DeviceIdGet == nullptr)
        return 0;
    char buf[128];
    if (!pInfo->handle.ops.DeviceIdGet(&pInfo->handle, buf, sizeof(buf)))
        return 0;
    // Cut to the record's field.
    size_t n = strnlen(buf, sizeof(pInfo->szDeviceId) - 1);
    memcpy(pInfo->szDeviceId, buf, n);
    pInfo->szDeviceId[n] = '\0';
    return 1;
}
