/*
 * Adds the whole disks beneath a space to the caller's list and returns the length of that list. A
 * plain disk device gives its own path; other spaces are walked array by array and member by
 * member, with AddDisk stripping the partition number. Entries already in the list stay and are
 * counted, and after a failure some disks may have been added.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/space.h"

namespace {

// Adds the whole disk of a device path once; 0 or -1.
int AddDisk(const char *device, TLIBSZLIST **list)
{
    char disk[32];
    if (TARVDiskPartitionNumRemove(device, disk, sizeof(disk)) != 0) {
        TARV_LOG(LOG_ERR, "Bad disk path: %s", device);
        TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
        return -1;
    }
    // Partitions /dev/sda3 and /dev/sda5 both come down to /dev/sda, so the second one is dropped
    // here.
    if (TLIBCSzListFind(*list, disk) >= 0)
        return 0;
    return TLIBCSzListPush(list, disk) < 0 ? -1 : 0;
}

}  // namespace

int TARVSpaceDiskEnum(const SPACE_INFO *space, TLIBSZLIST **list)
{
    if (space == nullptr || list == nullptr || *list == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The sort runs before anything is added, so it does not order the disks found below.
    TLIBCSzListSort(*list, TLIB_LIST_SORT_BYTE);
    if (space->deviceType == SPACE_DEVICE_DISK) {
        if (AddDisk(space->szDevPath, list) != 0)
            return -1;
        return (*list)->nItem;
    }
    for (const RAID_LIST *r = space->pRaidList; r != nullptr; r = r->next) {
        if (r->pInfo == nullptr)
            continue;
        for (const RAID_DISK_LIST *m = r->pInfo->pMembers; m != nullptr; m = m->next)
            if (AddDisk(m->szPath, list) != 0)
                return -1;
    }
    return (*list)->nItem;
}
