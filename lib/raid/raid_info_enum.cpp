/*
 * Lists the RAID arrays of the system by asking for the information of each enumerated path, and
 * returns their number. Paths without a usable array are skipped, while another error drops the
 * whole listing. The caller's pointer is written only on success, and is null when the count is 0.
 */
#include <syslog.h>

#include "common/guard.h"
#include "tarv/error.h"
#include "tarv/raid.h"

int TARVRaidInfoEnum(RAID_LIST **ppList)
{
    if (ppList == nullptr) {
        syslog(LOG_DEBUG, "%s:%d bad parameters", __FILE_NAME__, __LINE__);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::ListOwner paths(TLIBCSzListAlloc(512));
    if (paths.p == nullptr) {
        syslog(LOG_DEBUG, "%s:%d Failed to allocate list, errno=0x%X.\n", __FILE_NAME__, __LINE__, TLIBCErrGet());
        return -1;
    }
    if (TARVRaidPathEnum(paths.addr()) != 0) {
        syslog(LOG_DEBUG, "%s:%d failed to enum RAID Path", __FILE_NAME__, __LINE__);
        return -1;
    }
    RAID_LIST *list = nullptr;
    int count = 0;
    for (int i = 0; i < paths.p->nItem; ++i) {
        const char *path = TLIBCSzListGet(paths.p, i);
        RAID_INFO *info = nullptr;
        const int rc = TARVRaidInfoGet(path, &info);
        if (rc < 0) {
            // Taken right away, before another call can change the error record.
            const int code = TLIBCErrGet();
            if (code == TLIB_ERR_BAD_PATH_FORM || code == TLIB_ERR_OPEN || code == TLIB_ERR_NOT_RUNNING) {
                syslog(LOG_DEBUG, "%s:%d RAID not exist %s", __FILE_NAME__, __LINE__, path);
                continue;
            }
            // A level this system does not know (raid4, multipath ...) is another
            // system's array: it must not fail the listing of ours.
            if (code == TLIB_ERR_BAD_PARAMETER)
                continue;
            syslog(LOG_DEBUG, "%s:%d Failed to get RAID information %s, errno=0X%X", __FILE_NAME__, __LINE__, path,
                   code);
            syslog(LOG_DEBUG, "%s:%d failed to enum RAID info", __FILE_NAME__, __LINE__);
            // What was gathered so far is freed, so no partial list reaches the caller.
            TARVRaidListFree(list);
            return -1;
        }
        if (rc == 0)
            continue;
        if (TARVRaidListPush(&list, info) != 0) {
            // An entry that did not get into the list still belongs to this function; it is left
            // out of the count too.
            TARVRaidInfoFree(info);
            continue;
        }
        ++count;
    }
    *ppList = list;
    return count;
}
