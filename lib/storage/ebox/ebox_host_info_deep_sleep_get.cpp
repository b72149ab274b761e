#include <cstring>

#include "ebox_internal.h"

int EBoxHostInfoDeepSleepGet(EBOX_HOST_INFO *pInfo)
{
    if (pInfo == nullptr)
        return 0;
    // Hosts that predate deep sleep do not have the key.
    char buf[32];
    pInfo->deepSleepSupport =
        EBoxInfoKeyGet("deepsleep_support", pInfo->handle.szInfoPath, buf, sizeof(buf)) && strcmp(buf, "yes") == 0;
    return 1;
}
