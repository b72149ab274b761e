/*
 * Takes a member out of an array with mdadm, marking it faulty first if asked. The fault request
 * is followed by polling TARVRaidDiskListGet until the member has left its working states, and
 * only then comes the removal. A failure in either step ends the call with -1.
 */
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "proc/run.h"
#include "raid_internal.h"
#include "tarv/error.h"

namespace {

constexpr int kFaultLooks = 6;

}  // namespace

int TARVRaidRemoveDisk(const char *szMdPath, const char *szPartPath, int failFirst)
{
    if (szMdPath == nullptr || szPartPath == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        // mdadm removes only failed or spare members, so an active one needs this step.
        if (failFirst) {
            const int status = tarv::proc::RunStatus({tarv::raid::kMdadmPath, szMdPath, "-f", szPartPath});
            if (status != 0) {
                TARV_LOG(LOG_ERR, "Failed to remove '%s' from '%s', WEXITSTATUS(err) = %d, err = %d", szPartPath,
                         szMdPath, status, status);
                return -1;
            }
            // The kernel marks the member faulty a moment after the request.
            for (int look = 1;; ++look) {
                // Starts null on each look because TARVRaidDiskListGet adds to the list it is
                // given.
                RAID_DISK_LIST *pMembers = nullptr;
                if (TARVRaidDiskListGet(szMdPath, &pMembers) < 0) {
                    TARV_LOG(LOG_DEBUG, "Failed to get disk list for %s, errno=0X%X", szMdPath, TLIBCErrGet());
                    return -1;
                }
                // A member no longer listed leaves busy false and ends the wait. The comparison is
                // on the exact text, so szPartPath must be spelled as in the member list.
                bool busy = false;
                for (const RAID_DISK_LIST *m = pMembers; m != nullptr; m = m->next) {
                    if (strcmp(m->szPath, szPartPath) == 0)
                        busy = (m->status & (RAID_DISK_NORMAL | RAID_DISK_REBUILDING | RAID_DISK_HOTSPARE)) != 0;
                }
                TARVRaidDiskListFree(pMembers);
                if (!busy)
                    break;
                // Six looks have five sleeps of 1 second between them, so the wait gives up after
                // about 5 seconds.
                if (look == kFaultLooks) {
                    TARV_LOG(LOG_DEBUG, "Failed to fault dev %s, errno=0X%X", szPartPath, TLIBCErrGet());
                    return -1;
                }
                tarv::raid::ClockSleep(1);
            }
        }
        const int status = tarv::proc::RunStatus({tarv::raid::kMdadmPath, szMdPath, "-r", szPartPath});
        if (status != 0) {
            TARV_LOG(LOG_ERR, "Failed to remove '%s' from '%s', WEXITSTATUS(err) = %d", szPartPath, szMdPath, status);
            return -1;
        }
        return 0;
    });
}
