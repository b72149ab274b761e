/*
 * Prepares disks for use as SSD cache. Each disk first leaves the root and swap arrays, then loses
 * its old partitions and gets one new one, whose path is collected. The caller receives the list
 * of paths only if every disk succeeded, and owns it from then on.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/partition.h"
#include "tarv/raid.h"
#include "tarv/space.h"

namespace {

// Takes the disk's member out of a system array; refused when it is the array's last
// active member. 0 or -1.
int LeaveSystemArray(const RAID_INFO *pArray, const char *szDisk, const char *szName, const char *szKind)
{
    RAID_DISK_LIST *pFound = nullptr;
    // A disk with no member in this array has nothing to leave, which counts as success.
    if (TARVRaidDiskListSearch(pArray->pMembers, szDisk, &pFound) != 1 || pFound == nullptr)
        return 0;
    if (pArray->activeDisks <= 1) {
        TARV_LOG(LOG_ERR, "Not enough %s device. Can't remove [%s] from %s", szKind, szDisk, szName);
        return -1;
    }
    if (TARVRaidRemoveDisk(pArray->szPath, pFound->szPath, 1) != 0) {
        TARV_LOG(LOG_ERR, "Fail to remove [%s] from %s device. [0x%04X %s:%d]", szDisk, szKind, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int PrepareDisk(const RAID_SYSTEM_INFO &sys, const char *szDisk, TLIBSZLIST **ppList)
{
    // Leaving the arrays has to come before the partitions are cleaned, because the members lie on
    // those partitions. A refusal here ends the work while the partition table is still as it was.
    if (LeaveSystemArray(sys.pRoot, szDisk, "md0", "root") != 0 ||
        LeaveSystemArray(sys.pSwap, szDisk, "md1", "swap") != 0)
        return -1;
    if (TLIBCConfDefaultIsYes("support_config_swap") && TARVDiskAssignToSwap(szDisk, DISK_SWAP_REMOVE) != 0) {
        TARV_LOG(LOG_ERR, "Fail to remove [%s] from swap list. [0x%04X %s:%d]", szDisk, TLIBC_ERR_ARGS);
        return -1;
    }
    TARVPartitionClean(szDisk, 3);
    TARV_LOG(LOG_ERR, "[INFO] Clean all partitions of [%s]", szDisk);
    PARTITION_EXEC_SPEC spec{1, 0xfd, 256, 0};
    if (TARVPartitionExec(1, szDisk, &spec) != 0) {
        TARV_LOG(LOG_ERR, "failed to create ssd cache on disk [%s]. [0x%04X %s:%d]", szDisk, TLIBC_ERR_ARGS);
        return -1;
    }
    char part[128];
    // Partition 1 is the one just created; its path is what the caller gets for this disk.
    if (TARVDiskDevicePartitionPathGet(szDisk, 1, part, sizeof(part)) != 0 || TLIBCSzListPush(ppList, part) < 0)
        return -1;
    TARV_LOG(LOG_ERR, "[INFO] Create [%s]", part);
    return 0;
}

}  // namespace

int TARVSpaceSSDCacheDiskInit(TLIBSZLIST *pDisks, TLIBSZLIST **ppResult)
{
    if (pDisks == nullptr || ppResult == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    RAID_SYSTEM_INFO sys{};
    if (TARVRaidSystemGet(&sys) != 0) {
        TARV_LOG(LOG_DEBUG, "Can not render volume status since System RAID can NOT be open.");
        return -1;
    }
    TLIBSZLIST *pList = TLIBCSzListAlloc(1024);
    int ret = pList != nullptr ? 0 : -1;
    // Disks prepared before a failure keep their new partitions.
    for (int i = 0; ret == 0 && i < pDisks->nItem; ++i)
        ret = PrepareDisk(sys, TLIBCSzListGet(pDisks, i), &pList);
    // Freed only after the loop, because PrepareDisk reads the root and swap arrays from it for
    // each disk, and before the result is checked, so that both outcomes release it.
    TARVRaidSystemFree(&sys);
    if (ret != 0) {
        // Only the list of paths is dropped; ppResult stays as the caller left it.
        TLIBCSzListFree(pList);
        return -1;
    }
    *ppResult = pList;
    return 0;
}
