/*
 * Tells whether the host's information file holds a non-empty tarv_device_list.
 */
#include "ebox_internal.h"

int TARVEBoxHostInfoDeviceListExist(EBOX_HANDLE *h)
{
    char buf[128];
    return h != nullptr && EBoxInfoKeyGet("tarv_device_list", h->szInfoPath, buf, sizeof(buf)) && buf[0] != '\0';
}
