/*
 * Gives the position of an internal disk by parsing its path. Devices for which the parser falls
 * back to the internal container count as internal here too.
 */
#include <syslog.h>

#include "common/log.h"
#include "disk/disk_swap.h"

namespace tarv::disk {

int SwapDiskPosition(const char *szDiskPath, int &position)
{
    DISK_LOCATION loc{};
    if (TARVDiskPathParse(szDiskPath, &loc) != 0) {
        TARV_LOG(LOG_ERR, "Failed to parse disk %s topology", szDiskPath);
        return -1;
    }
    if (loc.container != DISK_CONTAINER_INTERNAL)
        return 0;
    position = loc.position;
    return 1;
}

}  // namespace tarv::disk
