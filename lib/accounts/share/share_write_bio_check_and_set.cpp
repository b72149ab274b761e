/*
 * Goes from a share path to its volume, from there to the space's RAID list, and writes 0 to the
 * md writebio attribute of each RAID 5 or 6 array. The first failure ends the walk with -1, and
 * arrays already changed stay changed. A space without such arrays is a success.
 */
#include <cstdio>

#include "common/guard.h"
#include "common/log.h"
#include "proc/run.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/raid.h"
#include "tarv/share.h"
#include "tarv/space.h"

namespace {

// A bounded run: the shell only redirects a fixed text into a sysfs attribute.
bool WriteBioOff(const char *command)
{
    tarv::proc::RunSpec spec;
    spec.argv = {"/bin/sh", "-c", command};
    spec.timeoutMs = 30 * 1000;
    return tarv::proc::Run(spec).Succeeded();
}

}  // namespace

int ShareWriteBioCheckAndSet(const char *szPath)
{
    if (szPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (TLIBCConfDefaultIsYes("support_usb_volume"))
        return 0;
    return tarv::OrOutOfMemory(-1, [&] {
        char volume[4095];
        if (TARVShareNamePathGet(szPath, volume, sizeof volume) != 0) {
            TARV_LOG(LOG_ERR, "can't get volume path of share:[%s] ", szPath);
            return -1;
        }
        SPACE_FILTER filter{};
        filter.szRefPath = volume;
        tarv::SpaceListOwner spaces;
        const int got = TARVSpaceInfoEnum(&filter, tarv::Addr(spaces));
        if (got < 0 || spaces == nullptr) {
            TARV_LOG(LOG_ERR, "Failed to get space info of path[%s]", volume);
            return -1;
        }
        for (const RAID_LIST *r = spaces->pRaidList; r != nullptr; r = r->next) {
            if (r->pInfo == nullptr || (r->pInfo->level != RAID_LEVEL_RAID5 && r->pInfo->level != RAID_LEVEL_RAID6))
                continue;
            char command[128];
            const int n = snprintf(command, sizeof command, "/bin/echo 0 > /sys/block/md%d/md/writebio", r->pInfo->mdNo);
            // A truncated command must not reach the shell, since its cut path would name another
            // file.
            if (n < 0 || static_cast<size_t>(n) >= sizeof command || !WriteBioOff(command)) {
                // sizeof counts the literal's terminator, so the - 1 skips exactly the 14
                // characters before the path; for mdNo 2 the log shows
                // "/sys/block/md2/md/writebio".
                TARV_LOG(LOG_ERR, "Failed to modify [%s]", command + sizeof "/bin/echo 0 > " - 1);
                return -1;
            }
        }
        return 0;
    });
}
