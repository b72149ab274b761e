/*
 * Kills the running copy of a device with SIGKILL, using the pid DiskDDFileFind takes from the
 * progress file's name. Finding no copy counts as success. The file stays until a later search
 * finds its process dead.
 */
#include <signal.h>
#include <unistd.h>

#include "common/log.h"
#include "disk/disk_internal.h"
#include "tarv/disk.h"

int TARVDiskDDStatusGet(const char *szDevice)
{
    if (szDevice == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int pid = 0;
    if (tarv::disk::DiskDDFileFind(szDevice, nullptr, 0, &pid) != 0)
        return 0;
    // A file naming this very process is no copy to end.
    if (pid == getpid())
        return 0;
    if (kill(pid, SIGKILL) != 0) {
        TARV_LOG(LOG_ERR, "failed to kill %d, errno=%m", pid);
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        return -1;
    }
    return 0;
}
