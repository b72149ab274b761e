/*
 * Returns a newly allocated identifier for a space, which the caller must free. The space type,
 * the device type and the paths decide whether it is the device path itself, a logical volume's
 * UUID, a RAID's UUID or the volume group's. Null covers both a failure and a space without an
 * identifier.
 */
#include <cstring>

#include "common/log.h"
#include "tarv/space.h"

namespace {

char *Dup(const char *text)
{
    // Empty text becomes null without setting an error code; a failed allocation sets one.
    if (text == nullptr || text[0] == '\0')
        return nullptr;
    char *copy = strdup(text);
    if (copy == nullptr)
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
    return copy;
}

char *LvUuid(const char *lvPath)
{
    char uuid[256] = "";
    if (TARVLVMLVUUIDGet(lvPath, uuid, sizeof(uuid)) != 0)
        return nullptr;
    return Dup(uuid);
}

}  // namespace

char *TARVSpaceUUIDGet(const SPACE_INFO *space)
{
    if (space == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    switch (space->spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI_LUN:
    case SPACE_TYPE_SSD_CACHE:
    case SPACE_TYPE_UNUSED:
        if (space->deviceType == SPACE_DEVICE_DISK)
            return Dup(space->szDevPath);
        if (space->deviceType == SPACE_DEVICE_HYBRID)
            return LvUuid(space->szDevPath);
        // When both paths are equal, the first RAID of the list identifies the space instead of a
        // logical volume.
        if (strcmp(space->szDevPath, space->szPoolPath) == 0) {
            if (space->pRaidList == nullptr || space->pRaidList->pInfo == nullptr)
                return nullptr;
            return Dup(space->pRaidList->pInfo->szUUID);
        }
        return LvUuid(space->szDevPath);
    case SPACE_TYPE_STORAGE_POOL:
        return space->pVG == nullptr ? nullptr : Dup(space->pVG->szUUID);
    default:
        TARV_LOG(LOG_ERR, "Unknown space type: [%s]/[%d]", space->szDevPath, space->spaceType);
        return nullptr;
    }
}
