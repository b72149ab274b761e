/*
 * Enumerates the disks of a space and removes the tarv-block from them. Finding no disk is a
 * failure, so a result of 0 means the removal was run on at least one disk and reported success.
 */
#include <syslog.h>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/space.h"
#include "tarv/list.h"

int TARVSpaceBlockRemove(const SPACE_INFO *space)
{
    if (space == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::ListOwner disks(TLIBCSzListAlloc(128));
    if (disks.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc space disks, errno=0x%X", TLIBCErrGet());
        return -1;
    }
    if (TARVSpaceDiskEnum(space, disks.addr()) <= 0) {
        TARV_LOG(LOG_ERR, "Failed to enum disks of space '%s'", space->szDevPath);
        return -1;
    }
    if (TARVSpaceDiskBlockRemove(disks.p) != 0) {
        TARV_LOG(LOG_ERR, "Failed to remove tarv-block of space '%s'", space->szDevPath);
        return -1;
    }
    return 0;
}
