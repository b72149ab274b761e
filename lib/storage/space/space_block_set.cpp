/*
 * Writes one block to the disks of a space, found by enumerating them first. The block is passed
 * on as the caller filled it, without a check of its contents here. An enumeration that finds no
 * disk is an error, so a write to nothing is not reported as success.
 */
#include <syslog.h>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/space.h"
#include "tarv/list.h"

int TARVSpaceBlockSet(const SPACE_INFO *space, const TARV_BLOCK *block)
{
    if (space == nullptr || block == nullptr) {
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
    if (TARVSpaceDiskBlockSet(disks.p, block) != 0) {
        TARV_LOG(LOG_ERR, "Failed to set disk block of space '%s'", space->szDevPath);
        return -1;
    }
    return 0;
}
