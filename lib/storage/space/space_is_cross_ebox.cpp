/*
 * Answers 1 only when the disks' container type comes out as cross; a null list, or a failed
 * lookup, which is logged, gives 0.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/space.h"

int TARVSpaceIsCrossEBox(TLIBSZLIST *diskList)
{
    if (diskList == nullptr)
        return 0;
    SPACE_CONTAINER_COUNT counts{};
    if (TARVSpaceDiskListContainerType(diskList, &counts) != 0) {
        TARV_LOG(LOG_ERR, "Failed to get disk container type");
        return 0;
    }
    return counts.containerType == SPACE_CONTAINER_CROSS ? 1 : 0;
}
