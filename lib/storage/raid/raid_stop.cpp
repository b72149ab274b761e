/*
 * Stops an md array by running mdadm with -S on the given device path; any status other than 0 is
 * logged and returned as -1.
 */
#include <syslog.h>

#include "common/log.h"
#include "proc/run.h"
#include "raid_internal.h"

int TARVRaidStop(const char *szMdPath)
{
    if (szMdPath == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    if (tarv::OrOutOfMemory(-1, [&] { return tarv::proc::RunStatus({tarv::raid::kMdadmPath, "-S", szMdPath}); }) != 0) {
        TARV_LOG(LOG_ERR, "Failed to mdadm stop '%s'", szMdPath);
        return -1;
    }
    return 0;
}
