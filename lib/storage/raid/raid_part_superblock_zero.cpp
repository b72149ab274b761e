/*
 * Erases the RAID superblock of one device by running mdadm, after which the device no longer
 * identifies itself as an array member; a non-zero exit status or lack of memory gives -1.
 */
#include <syslog.h>

#include "common/log.h"
#include "proc/run.h"
#include "raid_internal.h"

int RaidPartSuperblockZero(const char *szDevPath)
{
    if (szDevPath == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    if (tarv::OrOutOfMemory(-1, [&] {
            return tarv::proc::RunStatus({tarv::raid::kMdadmPath, "--zero-superblock", szDevPath});
        }) != 0) {
        TARV_LOG(LOG_ERR, "Failed to zero RAID superblock '%s'", szDevPath);
        return -1;
    }
    return 0;
}
