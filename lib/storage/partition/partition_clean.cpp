/*
 * Deletes a group of partitions chosen by mode, then calls TARVPartitionTableAdd for the disk. An
 * unknown mode deletes nothing but still makes that call.
 */
#include <syslog.h>

#include "common/log.h"
#include "partition_internal.h"

int TARVPartitionClean(const char *szDisk, int mode)
{
    if (szDisk == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    tarv::OrOutOfMemory(-1, [&] {
        std::vector<std::string> argv;
        if (mode == 3)
            argv = {tarv::partition::kSfdisk, "--fast-delete", "-1", szDisk};
        else if (mode == 2)
            argv = {tarv::partition::kSfdisk, "--fast-delete", "3:128", szDisk};
        else if (mode == 1)
            argv = {tarv::partition::kSfdisk, "--fast-delete", "1:2", szDisk};
        // The delete is best effort: a failure is only logged, and the result stays 0.
        if (!argv.empty() && tarv::partition::RunSfdisk(argv) != 0)
            TARV_LOG(LOG_DEBUG, "Failed to do '%s'", tarv::partition::JoinArgs(argv).c_str());
        return 0;
    });
    TARVPartitionTableAdd(szDisk);
    return 0;
}
