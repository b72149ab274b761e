#include <fcntl.h>
#include <sys/stat.h>

#include "common/fd.h"
#include "file/file_rewrite.h"
#include "tarv/file.h"
#include "tarv/ha.h"

namespace {

// /tmp is world-writable: a marker anybody else made, or another name they gave a file of
// root's, would switch root's storage code into or out of high availability. Looked at
// through a descriptor that reads nothing, so that nothing at the name is opened for real.
bool RootMarker(const char *path)
{
    tarv::UniqueFd fd(open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    return fd && fstat(fd.get(), &st) == 0 && tarv::file::OwnSingleFile(st) && st.st_uid == 0;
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
