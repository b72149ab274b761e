/*
 * Removes one key from the meta area of a volume group in a single open, operate and close
 * sequence. The area is opened for writing, and closed before the result is checked, so no path
 * leaves the descriptor open.
 */
#include <fcntl.h>

#include "common/log.h"
#include "tarv/space.h"

int TARVSpacePoolMetaDelete(const char *vgPath, const char *key)
{
    if (vgPath == nullptr || key == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    POOL_META meta{};
    POOL_META_OPERATOR ops{};
    if (TARVSpacePoolMetaOpen(vgPath, O_RDWR, &meta, &ops) != 0) {
        TARV_LOG(LOG_ERR, "Failed to read meta operator: %s, errno=%m", vgPath);
        return -1;
    }
    const int rc = ops.pfnDelete(&meta, key);
    TARVSpacePoolMetaClose(&meta);
    // The operator gives 1 for a deleted key and 0 for an absent one; both count as success here.
    if (rc < 0) {
        TARV_LOG(LOG_ERR, "Failed to get meta: %s (key: %s)", vgPath, key);
        return -1;
    }
    return 0;
}
