/*
 * Decides whether one space record satisfies a filter. Each criterion is a pointer that is skipped
 * when null, and the first one that fails ends the check, so a filter with nothing set matches
 * every space. Array paths, and member disks of array-backed spaces, are looked up in the space's
 * array list; the rest compare fields of the record or its VG.
 */
#include <cstring>

#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/space.h"

namespace {

bool RefMatch(const SPACE_INFO &space, const char *ref)
{
    switch (space.spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI_LUN:
    case SPACE_TYPE_SSD_CACHE:
    case SPACE_TYPE_UNUSED:
        return strcmp(space.szRefPath, ref) == 0;
    case SPACE_TYPE_STORAGE_POOL:
        // A pool's reference is its own pool path, not a name callers look it up by.
        return false;
    default:
        TARV_LOG(LOG_ERR, "bad space type: %d", space.spaceType);
        return false;
    }
}

bool RaidListHas(const SPACE_INFO &space, const char *key, int kind)
{
    RAID_LIST_FILTER filter{};
    filter.szKey = key;
    filter.keyKind = kind;
    return TARVRaidListSearch(space.pRaidList, &filter, nullptr) == 1;
}

bool MemberMatch(const SPACE_INFO &space, const char *disk)
{
    switch (space.deviceType) {
    case SPACE_DEVICE_HYBRID:
    case SPACE_DEVICE_PLAIN:
    case SPACE_DEVICE_OLD_EUNIT:
    case SPACE_DEVICE_MIXED:
    case SPACE_DEVICE_MULTI_MD:
        return RaidListHas(space, disk, RAID_FILTER_KEY_DISK);
    case SPACE_DEVICE_DISK: {
        // A space on a bare disk has no array to search, so both paths are compared with the
        // partition number removed. A path that cannot be reduced does not match.
        char own[64], wanted[64];
        if (TARVDiskPartitionNumRemove(space.szDevPath, own, sizeof(own)) != 0 ||
            TARVDiskPartitionNumRemove(disk, wanted, sizeof(wanted)) != 0)
            return false;
        return strcmp(own, wanted) == 0;
    }
    default:
        return true;
    }
}

}  // namespace

int TARVSpaceFilterMatch(const SPACE_FILTER *filter, const SPACE_INFO *space)
{
    if (filter == nullptr || space == nullptr)
        return 0;
    const SPACE_FILTER &f = *filter;
    const SPACE_INFO &s = *space;
    // Types are bits, so one mask can ask for several kinds; a mask of 0 matches none.
    if (f.pTypeMask != nullptr && (s.spaceType & *f.pTypeMask) == 0)
        return 0;
    if (f.szRaidPath != nullptr && !RaidListHas(s, f.szRaidPath, RAID_FILTER_KEY_PATH))
        return 0;
    if (f.szRefPath != nullptr && !RefMatch(s, f.szRefPath))
        return 0;
    if (f.szDevPath != nullptr && strcmp(s.szDevPath, f.szDevPath) != 0)
        return 0;
    // The pool's own record has equal device and pool paths and is left out: this criterion
    // selects the spaces that lie on a pool.
    if (f.szPoolPath != nullptr &&
        (strcmp(s.szDevPath, s.szPoolPath) == 0 || strcmp(s.szPoolPath, f.szPoolPath) != 0))
        return 0;
    if (f.szVGUUID != nullptr && (s.pVG == nullptr || strcmp(s.pVG->szUUID, f.szVGUUID) != 0))
        return 0;
    if (f.szMemberDisk != nullptr && !MemberMatch(s, f.szMemberDisk))
        return 0;
    if (f.pState != nullptr && s.state != *f.pState)
        return 0;
    if (f.szVGPath != nullptr && (s.pVG == nullptr || strcmp(s.pVG->szPath, f.szVGPath) != 0))
        return 0;
    return 1;
}
