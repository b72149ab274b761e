/*
 * Builds a handle for one host directory. The paths come first because the identity keys are read
 * from the info file they name; those keys then give the family and group by which the operations
 * are chosen.
 */
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "ebox_internal.h"

int TARVEBoxHandleGet(const char *szHostDir, EBOX_HANDLE *pHandle, int hostNo)
{
    if (szHostDir == nullptr || pHandle == nullptr || !EBoxHostIsPM(szHostDir))
        return 0;
    // Clearing the handle starts the chain link and the operations as null, which callers test for
    // before use.
    memset(pHandle, 0, sizeof(*pHandle));
    if (!tarv::EBoxHandleCommonFill(szHostDir, pHandle, hostNo))
        return 0;
    char deviceId[32], emid[32], unique[32];
    if (!EBoxInfoKeyGet("deviceid", pHandle->szInfoPath, deviceId, sizeof(deviceId)) ||
        !EBoxInfoKeyGet("EMID", pHandle->szInfoPath, emid, sizeof(emid)) ||
        !EBoxInfoKeyGet("Unique", pHandle->szInfoPath, unique, sizeof(unique)))
        return 0;
    tarv::EBoxFamily family = tarv::EBoxFamilyOf(deviceId);
    tarv::EBoxHostOpsFill(&pHandle->ops, family, tarv::EBoxGroupOf(unique, family), strcmp(emid, "0") == 0);
    // A failure here is not fatal: semId stays -1 and EBoxSemStep tries again at the first lock.
    if (!TARVEBox3xxxSemGet(pHandle, &pHandle->semId))
        TARV_LOG(LOG_ERR, "init public member Semid fail\n");
    return 1;
}
