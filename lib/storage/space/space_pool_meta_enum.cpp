/*
 * Copies the live entries of a volume group's meta area into a hash, through a read-only open that
 * is closed again before the result is checked.
 */
#include <fcntl.h>

#include "common/log.h"
#include "tarv/space.h"

int TARVSpacePoolMetaEnum(const char *vgPath, TLIBSZHASH **hash)
{
    // The hash must already exist: the entries are set into the caller's table and none is made
    // here.
    if (vgPath == nullptr || hash == nullptr || *hash == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    POOL_META meta{};
    POOL_META_OPERATOR ops{};
    if (TARVSpacePoolMetaOpen(vgPath, O_RDONLY, &meta, &ops) != 0) {
        TARV_LOG(LOG_ERR, "Failed to read meta operator: %s, errno=%m", vgPath);
        return -1;
    }
    const int rc = ops.pfnEnum(&meta, hash);
    TARVSpacePoolMetaClose(&meta);
    if (rc != 0) {
        TARV_LOG(LOG_ERR, "Failed to enum meta from %s", vgPath);
        return -1;
    }
    return 0;
}
