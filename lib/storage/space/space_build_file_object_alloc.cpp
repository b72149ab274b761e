/*
 * Allocates and frees build records. A new record is zeroed and owns two string lists; the free
 * walks the next chain, so it releases a whole list as well as a single record.
 */
#include <cstdlib>

#include "common/log.h"
#include "tarv/space.h"

SPACE_BUILDING *TARVSpaceBuildFileObjectAlloc(void)
{
    auto *rec = static_cast<SPACE_BUILDING *>(calloc(1, sizeof(SPACE_BUILDING)));
    if (rec == nullptr) {
        TARV_LOG(LOG_DEBUG, "Failed to alloc space building object, errno=%m");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    rec->pBuildingDevices = TLIBCSzListAlloc(64);
    // pDisks ends up null if either list fails, so one test covers both.
    rec->pDisks = rec->pBuildingDevices != nullptr ? TLIBCSzListAlloc(64) : nullptr;
    if (rec->pDisks == nullptr) {
        TARV_LOG(LOG_DEBUG, "Failed to alloc space building device, errno=0x%X", TLIBCErrGet());
        TLIBCSzListFree(rec->pBuildingDevices);
        free(rec);
        return nullptr;
    }
    return rec;
}

void TARVSpaceBuildFileObjectFree(SPACE_BUILDING *list)
{
    while (list != nullptr) {
        // The link is read before the record that holds it is freed.
        SPACE_BUILDING *next = list->next;
        TLIBCSzListFree(list->pBuildingDevices);
        TLIBCSzListFree(list->pDisks);
        free(list);
        list = next;
    }
}
