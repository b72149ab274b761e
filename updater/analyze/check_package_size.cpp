#include <syslog.h>

#include <cstdint>
#include <cstdio>

#include "common/guard.h"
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
        syslog(LOG_ERR, "%s:%d Failed to enumerate file system path, errno=%d \n", __FILE_NAME__, __LINE__,
               TLIBCErrGet());
        return -1;
    }
    const int count = paths->nItem;
    int external = 0;
    for (int i = 0; i < count; ++i) {
        const char *path = TLIBCSzListGet(paths, i);
        VOLUME_NUM_INFO info{};
        if (path == nullptr || TARVVolumeMountPathParse(path, &info) != 1 || info.kind != VOLUME_KIND_INTERNAL) {
            ++external;
            continue;
        }
        if (static_cast<int64_t>(TARVFSGetFSAvailSize(path) / 1024) > needKB)
            return 0;
    }
    if (external == count)
        return 0;

    syslog(LOG_ERR, "%s:%d [%s] Find [%d] internal volume, external volume count= [%d]", __FILE_NAME__, __LINE__,
           "CheckPackageSize", count, external);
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
    syslog(LOG_ERR, "%s:%d %s, err=%d", __FILE_NAME__, __LINE__, "CheckPackageSize", result);
    return result;
}
