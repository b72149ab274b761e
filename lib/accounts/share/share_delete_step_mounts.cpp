#include <syslog.h>

#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "share/share_delete_steps.h"
#include "tarv/error.h"
#include "tarv/fs.h"
#include "tarv/list.h"
#include "tarv/share.h"

namespace tarv::share::deletion {

namespace {

constexpr int kRemoteMounts = 0x1a0;  // cifs, iso9660, udf

// Whether something is mounted inside the folder: below it, or at it too with withSelf.
// 1, 0, or -1 when the mount table cannot be read.
int MountInside(const char *path, bool withSelf)
{
    tarv::ListOwner mounts(TLIBCSzListAlloc(4096));
    if (mounts.p == nullptr || TARVFSPathEnum(nullptr, mounts.addr()) != 0)
        return -1;
    size_t len = strlen(path);
    while (len > 1 && path[len - 1] == '/')
        --len;
    for (int i = 0; i < mounts.p->nItem; ++i) {
        const char *dir = TLIBCSzListGet(mounts.p, i);
        if (dir == nullptr || strncmp(dir, path, len) != 0)
            continue;
        if (dir[len] == '/' || (withSelf && dir[len] == '\0'))
            return 1;
    }
    return 0;
}

}  // namespace

// The ISO and remote mounts below a plain share's folder released, and nothing left
// mounted inside a folder whose data goes: the background removal would cross into it. An
// encrypted share's own mount at its path is released by the encryption step.
bool ReleaseMounts(const Call &call, Share &share)
{
    const char *name = share.record->szName;
    const char *path = share.record->szPath;
    const bool encrypted = (share.record->status & TARV_SHARE_STATUS_ENCRYPTED) != 0;
    // A record without a folder has nothing mounted: an empty path would name every mount
    // of the system.
    if (path == nullptr || path[0] != '/')
        return true;
    if (!encrypted) {
        const int has = TARVFSHasMountPoint(path);
        if (has == 1 && TARVFSISORemoteUnmount(path, kRemoteMounts, 1) != 0) {
            TARV_LOG(LOG_ERR, "Fail to delete share (%s, %s), because fail to unmount iso/remote mount points",
                     name, path);
            share.skip = TLIB_ERR_SHARE_MOUNTED;
            return false;
        }
        if (has == -1)
            TARV_LOG(LOG_ERR, "Fail to check TARVFSHasMountPoint(%s)" TLIBC_ERR_FMT, path, TLIBC_ERR_ARGS);
    }
    if (call.cleanData && MountInside(path, !encrypted) != 0) {
        TARV_LOG(LOG_ERR, "Fail to delete share (%s, %s), because a file system stays mounted in it", name, path);
        TLIBC_ERR_SET(TLIB_ERR_SHARE_MOUNTED);
        share.skip = TLIB_ERR_SHARE_MOUNTED;
        return false;
    }
    return true;
}

}  // namespace tarv::share::deletion
