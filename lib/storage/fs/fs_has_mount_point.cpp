/*
 * Tells whether any mount point lies at or below a path, by comparing the path with the enumerated
 * mounts as text: 1, 0, or -1 on failure.
 */
#include <cstring>

#include "common/guard.h"
#include "tarv/error.h"
#include "tarv/fs.h"
#include "tarv/list.h"

int TARVFSHasMountPoint(const char *szPath)
{
    if (szPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::ListOwner mounts(TLIBCSzListAlloc(4096));
    if (mounts.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    if (TARVFSPathEnum(nullptr, mounts.addr()) != 0) {
        TLIBC_ERR_SET(FS_ERR_MOUNT_TABLE);
        return -1;
    }
    size_t len = strlen(szPath);
    // "/volume1/" is compared as "/volume1". "/" shrinks to length 0 and so matches any absolute
    // mount point.
    if (len > 0 && szPath[len - 1] == '/')
        --len;
    int found = 0;
    for (int i = 0; i < mounts.p->nItem && !found; ++i) {
        // The character after the prefix must end the name or start a new component.
        const char *mount = TLIBCSzListGet(mounts.p, i);
        // "/volume1" is no mount point below "/volume10".
        if (mount != nullptr && strncmp(mount, szPath, len) == 0 && (mount[len] == '/' || mount[len] == '\0'))
            found = 1;
    }
    return found;
}
