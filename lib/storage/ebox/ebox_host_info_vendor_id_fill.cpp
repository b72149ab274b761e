/*
 * Copies the vendor id from the handle's VendorIdGet slot into the record through a 128-byte
 * buffer; on failure the field is left untouched.
 */
#include <cstring>

#include "ebox_internal.h"

int EBoxHostInfoVendorIdFill(EBOX_HOST_INFO *pInfo)
{
    if (pInfo == nullptr || pInfo->handle.ops.VendorIdGet == nullptr)
        return 0;
    char buf[128];
    if (!pInfo->handle.ops.VendorIdGet(&pInfo->handle, buf, sizeof(buf)))
        return 0;
    // Cut to the record's field.
    size_t n = strnlen(buf, sizeof(pInfo->szVendorId) - 1);
    memcpy(pInfo->szVendorId, buf, n);
    pInfo->szVendorId[n] = '\0';
    return 1;
}
