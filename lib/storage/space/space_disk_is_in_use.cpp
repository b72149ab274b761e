/*
 * Tells whether at least one of the given disks belongs to an existing volume, iSCSI LUN or
 * storage pool: 1 if so, 0 if not, -1 if the spaces can't be read. A null list counts as unused.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/space.h"

int TARVSpaceDiskIsInUse(TLIBSZLIST *pDisks)
{
    if (pDisks == nullptr)
        return 0;
    SPACE_INFO *spaces = nullptr;
    if (TARVSpaceInfoEnumAll(SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI_LUN | SPACE_TYPE_STORAGE_POOL, &spaces) < 0) {
        TARV_LOG(LOG_ERR, "Failed to enum spaces'");
        return -1;
    }
    int used = 0;
    // The first disk found in a space settles the answer and ends the loop.
    for (int i = 0; i < pDisks->nItem && used == 0; ++i) {
        SPACE_FILTER filter{};
        filter.szMemberDisk = TLIBCSzListGet(pDisks, i);
        if (TARVSpaceInfoSearch(spaces, &filter, nullptr) == 1)
            used = 1;
    }
    TARVSpaceInfoListFree(spaces);
    return used;
}
