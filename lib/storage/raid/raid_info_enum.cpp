/*
 * Lists the running md arrays with their details and returns how many there are. Paths come from
 * TARVRaidPathEnum, each is expanded by TARVRaidInfoGet, and the results are linked by
 * TARVRaidListPush. Arrays that vanish on the way are passed over, while an unexpected error frees
 * the partial list and gives -1. The caller's pointer is written only on success and is null for a
 * count of 0.
 */
#include <syslog.h>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/raid.h"
#include "tarv/list.h"

int TARVRaidInfoEnum(RAID_LIST **ppList)
{
    if (ppList == nullptr) {
        TARV_LOG(LOG_DEBUG, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::ListOwner paths(TLIBCSzListAlloc(512));
    if (paths.p == nullptr) {
        TARV_LOG(LOG_DEBUG, "Failed to allocate list, errno=0x%X.\n", TLIBCErrGet());
        return -1;
    }
    if (TARVRaidPathEnum(paths.addr()) != 0) {
        TARV_LOG(LOG_DEBUG, "failed to enum RAID Path");
        return -1;
    }
    RAID_LIST *list = nullptr;
    int count = 0;
    for (int i = 0; i < paths.p->nItem; ++i) {
        const char *path = TLIBCSzListGet(paths.p, i);
        RAID_INFO *info = nullptr;
        const int rc = TARVRaidInfoGet(path, &info);
        if (rc < 0) {
            const int code = TLIBCErrGet();
            if (code == TLIB_ERR_BAD_PATH_FORM || code == TLIB_ERR_OPEN || code == TLIB_ERR_NOT_RUNNING) {
                TARV_LOG(LOG_DEBUG, "RAID not exist %s", path);
                continue;
            }
            // A level this system does not know (raid4, multipath ...) is another
            // system's array: it must not fail the listing of ours.
            if (code == TLIB_ERR_BAD_PARAMETER)
                continue;
            TARV_LOG(LOG_DEBUG, "Failed to get RAID information %s, errno=0X%X", path,
                     code);
            TARV_LOG(LOG_DEBUG, "failed to enum RAID info");
            TARVRaidListFree(list);
            return -1;
        }
        // The array stopped after its path was listed.
        if (rc == 0)
            continue;
        // The first array stays at the head and later ones go in second: md0, md1, md2 end up as
        // md0, md2, md1.
        if (TARVRaidListPush(&list, info) != 0) {
            // A failed push has not taken over info.
            TARVRaidInfoFree(info);
            continue;
        }
        ++count;
    }
    *ppList = list;
    return count;
}
