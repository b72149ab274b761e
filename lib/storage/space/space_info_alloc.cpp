/*
 * Allocates a zero-filled space record, unlinked and without VG or arrays; null on failure.
 */
#include <cstdlib>

#include "common/log.h"
#include "tarv/space.h"

SPACE_INFO *TARVSpaceInfoAlloc(void)
{
    auto *space = static_cast<SPACE_INFO *>(calloc(1, sizeof(SPACE_INFO)));
    if (space == nullptr)
        TARV_LOG(LOG_DEBUG, "Failed to alloc space, errno = %m");
    return space;
}
