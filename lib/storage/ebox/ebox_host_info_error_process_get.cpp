/*
 * Reads error_handle as a flag, by prefix: yes gives 1, no gives 0. A missing or other value
 * returns 0, which EBoxErrorGuard turns into kEBoxGuardFailed.
 */
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "ebox_internal.h"

int TARVEBoxHostInfoErrorProcessGet(EBOX_HANDLE *h, int *pFlag)
{
    if (h == nullptr || pFlag == nullptr)
        return 0;
    *pFlag = 0;
    static const char kKey[] = "error_handle";
    char value[256];
    if (!EBoxInfoKeyGet(kKey, h->szInfoPath, value, sizeof(value)))
        return 0;
    if (strncmp(value, "no", 2) == 0)
        return 1;
    if (strncmp(value, "yes", 3) == 0) {
        *pFlag = 1;
        return 1;
    }
    TARV_LOG(LOG_ERR, "value of [%s] is [%s]. Not right", kKey, value);
    return 0;
}
