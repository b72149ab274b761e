/*
 * Chooses the layout of a disk's data partition from the device type, and for mixed devices from
 * the array number as well. Returns 0 with *pType set, or -1 with it untouched.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/space.h"

namespace {

// Arrays numbered above this are the old expansion units' arrays over whole disks.
constexpr int kLastInternalMdNo = 100;

}  // namespace

int TARVSpaceDiskDataPartitionTypeGet(int deviceType, const int32_t *pMdNo, int *pType)
{
    if (pType == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    switch (deviceType) {
    case SPACE_DEVICE_OLD_EUNIT:
        *pType = SPACE_DATA_PARTITION_NONE;
        return 0;
    case SPACE_DEVICE_MIXED:
        // The other device types don't read the array number, so null is accepted for them. Array
        // 100 still gives the primary layout, 101 gives none.
        if (pMdNo == nullptr) {
            TARV_LOG(LOG_ERR, "Failed to decide data partition layout type: errno=no RAID info");
            return -1;
        }
        *pType = *pMdNo > kLastInternalMdNo ? SPACE_DATA_PARTITION_NONE : SPACE_DATA_PARTITION_PRIMARY;
        return 0;
    case SPACE_DEVICE_HYBRID:
        *pType = SPACE_DATA_PARTITION_LOGICAL;
        return 0;
    // An unknown device type lands here too and gets the primary layout.
    default:
        *pType = SPACE_DATA_PARTITION_PRIMARY;
        return 0;
    }
}
