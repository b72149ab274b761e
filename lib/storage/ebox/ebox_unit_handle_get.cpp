/*
 * Fills a caller's unit handle from a host directory and hangs one heap-allocated host handle on
 * its chain. It returns 1 on success and 0 on failure.
 */
#include <syslog.h>

#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "ebox_internal.h"

int TARVEBoxUnitHandleGet(const char *szHostDir, EBOX_HANDLE *pHandle, int hostNo)
{
    if (szHostDir == nullptr || pHandle == nullptr)
        return 0;
    memset(pHandle, 0, sizeof(*pHandle));
    if (!tarv::EBoxHandleCommonFill(szHostDir, pHandle, hostNo))
        return 0;
    char deviceId[32];
    if (!EBoxInfoKeyGet("deviceid", pHandle->szInfoPath, deviceId, sizeof(deviceId)) ||
        tarv::EBoxFamilyOf(deviceId) == tarv::kEBoxFamilyNone)
        return 0;
    tarv::EBoxUnitOpsFill(&pHandle->ops);
    // A failed semaphore lookup is only logged; the call can still succeed.
    if (!TARVEBox3xxxSemGet(pHandle, &pHandle->semId))
        TARV_LOG(LOG_ERR, "init public member Semid fail\n");
    pHandle->pChain = static_cast<EBOX_HANDLE *>(calloc(1, sizeof(EBOX_HANDLE)));
    if (pHandle->pChain == nullptr)
        return 0;
    // The child's ops stay null from calloc, so the unit calls take their no-handler results until
    // it is filled.
    pHandle->pChain->semId = -1;
    return 1;
}
