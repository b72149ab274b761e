#include <sys/stat.h>

#include "tarv/file.h"
#include "tarv/ha.h"

namespace {

// /tmp is world-writable: a marker anybody else made would switch root's storage code
// into or out of high availability.
bool RootMarker(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0;
}

}  // namespace

int TARVHAIsRunning(void)
{
    if (RootMarker(TARV_HA_RUNNING_MARK))
        return 1;
    if (RootMarker(TARV_HA_NOT_RUNNING_MARK))
        return 0;
    if (TLIBCFileCheckKeyValue("/etc.defaults/tarvinfo.conf", "support_ha", "yes", 0) == 1 &&
        TLIBCFileCheckKeyValue("/etc/tarvinfo.conf", "runha", "yes", 0) == 1)
        return 1;
    // Later calls answer at once from the marker.
    TLIBCFileTouch(TARV_HA_NOT_RUNNING_MARK);
    return 0;
}
