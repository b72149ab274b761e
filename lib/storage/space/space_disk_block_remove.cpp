#include <syslog.h>

#include <memory>

#include "common/log.h"
#include "tarv/space.h"

int TARVSpaceDiskBlockRemove(TLIBSZLIST *diskList)
{
    if (diskList == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A fresh record is version 0 with an empty magic: its layout of zeros covers the
    // whole of a block without arrays, and readers then find none.
    std::unique_ptr<TARV_BLOCK, void (*)(TARV_BLOCK *)> empty(TARVSpaceBlockAlloc(), TARVSpaceBlockFree);
    if (empty == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc tarv block");
        return -1;
    }
    if (TARVSpaceDiskBlockSet(diskList, empty.get()) != 0) {
        TARV_LOG(LOG_ERR, "Failed to clean tarv block");
        return -1;
    }
    return 0;
}
