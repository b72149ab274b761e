/*
 * Gives disks their system partitions and, on models with RAID support, makes internal disks
 * members of the root and swap arrays. TARVSpaceDiskSysPartitionCreateJoin picks one of two
 * per-disk operations and runs it over the list. Without RAID support, all but the system's own
 * disk are repartitioned. With it, only a disk unknown to the system arrays is repartitioned,
 * while a known internal one that needs fixing is added back using the partitions it has.
 */
#include <syslog.h>

#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/partition.h"
#include "tarv/raid.h"
#include "tarv/space.h"

namespace {

// The root array is built from partition 1 of the disks and the swap array from partition 2, as
// the AddMember calls below show.
constexpr char kRootArray[] = "/dev/md0";
constexpr char kSwapArray[] = "/dev/md1";

using DiskOperation = int (*)(const char *, const DISK_LOCATION *, const RAID_SYSTEM_INFO *);

// A new disk can only join the system arrays when they have a slot for every disk the
// model takes; a failure leaves the arrays as they were and the disk joins as a spare.
void GrowToModel(const RAID_INFO *pArray, int maxDisks)
{
    // Arrays are only ever grown; one that already has enough slots is left alone.
    if (pArray->raidDisks >= maxDisks)
        return;
    // The call takes the number of slots to add, not the new total: with 4 slots and a model limit
    // of 12 it passes 8.
    if (TARVRaidDevCountChange(pArray->szPath, maxDisks - pArray->raidDisks) != 0)
        TARV_LOG(LOG_ERR, "Failed to change RAID [%s] device count to %d, err=[0x%04X %s:%d]", pArray->szPath,
                 maxDisks, TLIBC_ERR_ARGS);
}

// Adds partition n of the disk to the array; 0 or -1.
int AddMember(const char *szDisk, int partNo, const char *szArray)
{
    char part[128];
    if (TARVDiskDevicePartitionPathGet(szDisk, partNo, part, sizeof(part)) != 0 || TARVRaidAdd(szArray, part) != 0) {
        TARV_LOG(LOG_ERR, "Failed to add %s into %s", szDisk, szArray);
        return -1;
    }
    return 0;
}

}  // namespace

// Wipes the disk's partitions and then creates the system ones. It does not check whether the disk
// is in use, so callers must rule that out first. If the creation fails, the old partitions are
// already gone.
int SpaceDiskSysPartitionRecreate(const char *szDisk)
{
    if (szDisk == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (TARVPartitionClean(szDisk, 3) != 0) {
        TARV_LOG(LOG_ERR, "Failed to clean all partition of %s, errno=0x%X", szDisk, TLIBCErrGet());
        return -1;
    }
    if (TARVPartitionCreate(szDisk, PARTITION_CREATE_SYSTEM, nullptr) != 0) {
        TARV_LOG(LOG_ERR, "Failed to create system partition of %s, errno=0x%X", szDisk, TLIBCErrGet());
        return -1;
    }
    return 0;
}

int SpaceDiskSysPartitionCreateNoRaid(const char *szDisk, const DISK_LOCATION *pLocation,
                                      const RAID_SYSTEM_INFO *pSystem)
{
    (void)pSystem;
    // pSystem may be null here; the parameter exists only so that both operations share the
    // DiskOperation signature.
    if (szDisk == nullptr || pLocation == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char sysDev[128];
    // Without the system's own device the disk holding it cannot be told from the others.
    if (TARVDiskSysDevicePathGet(sysDev, sizeof(sysDev)) != 0) {
        TARV_LOG(LOG_ERR, "Failed to get system device path, errno=0x%X", TLIBCErrGet());
        return -1;
    }
    // Only the length of szDisk is compared, so disk /dev/sda matches a system device of
    // /dev/sda1. The disk the system runs from counts as done and is not wiped.
    if (strncmp(szDisk, sysDev, strlen(szDisk)) == 0)
        return 0;
    if (SpaceDiskSysPartitionRecreate(szDisk) != 0) {
        TARV_LOG(LOG_ERR, "Failed to create system partition of disk path '%s', errno=0x%X", szDisk, TLIBCErrGet());
        return -1;
    }
    return 0;
}

int SpaceDiskSysPartitionCreateJoinOne(const char *szDisk, const DISK_LOCATION *pLocation,
                                       const RAID_SYSTEM_INFO *pSystem)
{
    if (szDisk == nullptr || pLocation == nullptr || pSystem == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int state = 0;
    // Negative means the status couldn't be read, 0 that the disk is in no system array, and above
    // 0 that it is known there. Only 0 leads to repartitioning.
    const int known = TARVRaidSystemDiskStatusGet(pSystem, szDisk, &state);
    // A disk whose membership is unknown may be a live member of the root array: its
    // partitions are not touched.
    if (known < 0) {
        TARV_LOG(LOG_ERR, "Failed to get system RAID status of %s, errno=0x%X", szDisk, TLIBCErrGet());
        return -1;
    }
    if (known == 0) {
        // Refused before anything is deleted: a USB or eSATA disk keeps its partitions.
        if (pLocation->container != DISK_CONTAINER_INTERNAL && pLocation->container != DISK_CONTAINER_EUNIT) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            TARV_LOG(LOG_ERR, "Bad disk type: '%s', errno=0x%X", szDisk, TLIBCErrGet());
            return -1;
        }
        if (SpaceDiskSysPartitionRecreate(szDisk) != 0) {
            TARV_LOG(LOG_ERR, "Failed to create system partition of disk path '%s', errno=0x%X", szDisk,
                     TLIBCErrGet());
            return -1;
        }
        TARV_LOG(LOG_ERR, "[Info] Create system partition of disk path '%s', diskID.cnr=%d", szDisk,
                 pLocation->container);
        // An expansion unit may go away with its disks: the system arrays stay on the
        // head unit.
        if (pLocation->container == DISK_CONTAINER_INTERNAL && TARVRaidSystemAdd(szDisk) != 0) {
            TARV_LOG(LOG_ERR, "Failed to add system partition of %s, errno=0x%X", szDisk, TLIBCErrGet());
            return -1;
        }
        return 0;
    }
    // From here on the disk is known to the system arrays, so its partitions must survive. Disks
    // outside the head unit and those with nothing to fix are finished.
    if (pLocation->container != DISK_CONTAINER_INTERNAL || state != RAID_SYSTEM_DISK_NEED_FIX)
        return 0;
    int rootState = 0, swapState = 0;
    if (TARVRaidSystemDiskStatusDetailGet(pSystem, szDisk, &rootState, &swapState) < 0) {
        TARV_LOG(LOG_ERR, "Fail to get system raid status of [%s]", szDisk);
        return -1;
    }
    // Root and swap are repaired independently: a disk missing from just one array is added to
    // that one only.
    if (rootState == RAID_DISK_NOT_MEMBER && AddMember(szDisk, 1, kRootArray) != 0)
        return -1;
    // A result below 1, including a failed query, leaves swap alone without failing the disk.
    if (swapState == RAID_DISK_NOT_MEMBER && TARVDiskIsAssignedToSwap(szDisk) >= 1 &&
        AddMember(szDisk, 2, kSwapArray) != 0)
        return -1;
    return 0;
}

int TARVSpaceDiskSysPartitionCreateJoin(TLIBSZLIST *pDisks)
{
    if (pDisks == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Without RAID support this stays zeroed, and the operation chosen then does not read it.
    RAID_SYSTEM_INFO sys{};
    DiskOperation operation = SpaceDiskSysPartitionCreateNoRaid;
    if (TLIBCConfSupportRaid()) {
        // Read once for the whole list: each disk is judged by this snapshot, which is not
        // refreshed after the arrays grow or earlier disks join.
        if (TARVRaidSystemGet(&sys) != 0) {
            TARV_LOG(LOG_ERR, "Failed to get system RAID info for %s, errno=0x%X",
                     pDisks->nItem > 0 ? TLIBCSzListGet(pDisks, 0) : "", TLIBCErrGet());
            return -1;
        }
        const int maxDisks = TLIBCConfMaxDisksGet();
        // Growing comes before the loop, so the slots are there when the first disk is added.
        GrowToModel(sys.pRoot, maxDisks);
        GrowToModel(sys.pSwap, maxDisks);
        operation = SpaceDiskSysPartitionCreateJoinOne;
    }
    int ret = 0;
    // The first failure ends the loop. Disks handled before it keep their new partitions and
    // memberships.
    for (int i = 0; ret == 0 && i < pDisks->nItem; ++i) {
        const char *disk = TLIBCSzListGet(pDisks, i);
        DISK_LOCATION location{};
        // Parsing has to come first, since the operation decides by the container stored in
        // location.
        if (TARVDiskPathParse(disk, &location) != 0 || operation(disk, &location, &sys) != 0) {
            TARV_LOG(LOG_ERR, "Failed to parse disk path %s, errno=0x%X", disk, TLIBCErrGet());
            ret = -1;
        }
    }
    // Reached after success and after a failed disk alike, so the system information is released
    // in both cases.
    TARVRaidSystemFree(&sys);
    return ret;
}
