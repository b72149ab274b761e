/*
 * Runs sfdisk with -M1 to put an ms-dos signature on a disk; a nonzero status is logged and then
 * reduced to -1.
 */
#include <syslog.h>

#include "common/log.h"
#include "partition_internal.h"

int TARVPartitionTableAdd(const char *szDisk)
{
    if (szDisk == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    const int status = tarv::OrOutOfMemory(-1, [&] { return tarv::partition::RunSfdisk({tarv::partition::kSfdisk, "-M1", szDisk}); });
    if (status != 0) {
        TARV_LOG(LOG_ERR, "Failed to add ms-dos signature to %s, err=%d", szDisk, status);
        return -1;
    }
    return 0;
}
