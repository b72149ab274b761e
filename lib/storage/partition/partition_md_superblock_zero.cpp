/*
 * Resolves the path of partition n on a disk and has mdadm wipe the md superblock there; a failed
 * lookup or a nonzero mdadm status becomes -1.
 */
#include <syslog.h>

#include "common/log.h"
#include "partition_internal.h"
#include "proc/run.h"
#include "tarv/disk.h"

int PartitionMdSuperblockZero(const char *szDisk, int n)
{
    if (szDisk == nullptr || n <= 0) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    char part[128];
    if (TARVDiskDevicePartitionPathGet(szDisk, n, part, sizeof(part)) != 0)
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        return tarv::proc::RunStatus({"/sbin/mdadm", "--zero-superblock", part}) == 0 ? 0 : -1;
    });
}
