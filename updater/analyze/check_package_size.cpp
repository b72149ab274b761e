#include <syslog.h>

#include <cstdint>
#include <cstdio>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/fs.h"
#include "tarv/list.h"
#include "tarv/volume.h"
#include "updater/updater.h"

namespace {

// Some internal volume must have room for the packages twice over; with no internal
// volume mounted (only external disks) there is nothing to check.
int Check(const UPDT_PATCH_VERSION *patch)
{
    const int64_t needKB = 2 * patch->packageExtractSize;
    TLIBSZLIST *paths = TLIBCSzListAlloc(1024);
    if (paths == nullptr)
        return -1;
    tarv::ListRefGuard guard{paths};

    FS_PATH_FILTER filter = {"/volume", FS_ACCESS_RW};
    if (TARVFSPathEnum(&filter, &paths) != 0) {
        TARV_LOG(LOG_ERR, "Failed to enumerate file system path, errno=%d \n",
                 TLIBCErrGet());
        return -1;
    }
    const int count = paths->nItem;
    int external = 0;
    bool room = false;
    for (int i = 0; i < count && !room; ++i) {
        const char *path = TLIBCSzListGet(paths, i);
        VOLUME_NUM_INFO info{};
        if (path == nullptr || TARVVolumeMountPathParse(path, &info) != 1 || info.kind != VOLUME_KIND_INTERNAL) {
            ++external;
            continue;
        }
        room = static_cast<int64_t>(TARVFSGetFSAvailSize(path) / 1024) > needKB;
    }
    if (external == count)
        return 0;

    // Written whenever an internal volume was looked at: the external count is the one
    // reached where the walk stopped.
    TARV_LOG(LOG_ERR, "[%s] Find [%d] internal volume, external volume count= [%d]",
             "CheckPackageSize", count, external);
    if (room)
        return 0;
    char text[256];
    snprintf(text, sizeof(text),
             "Insufficient capacity for update. Please make sure the volume has at least %.2f MB available.",
             static_cast<double>(needKB / 1024 + 1));
    UPDTExtraMessageSet(text);
    return -1;
}

}  // namespace

int CheckPackageSize(const UPDT_PATCH_VERSION *patch)
{
    if (patch == nullptr)
        return -1;
    int result = Check(patch);
    TARV_LOG(LOG_ERR, "%s, err=%d", "CheckPackageSize", result);
    return result;
}
