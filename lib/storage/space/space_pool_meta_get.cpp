/*
 * Looks up one entry in the meta area of a volume group, either by its key or by its value, and
 * copies the other half into buf. The result is 1 when found, 0 when not and -1 on failure.
 */
#include <fcntl.h>

#include "common/log.h"
#include "tarv/space.h"

int TARVSpacePoolMetaGet(const char *vgPath, const POOL_META_PAIR *pair, char *buf, int size)
{
    if (vgPath == nullptr || pair == nullptr || buf == nullptr || size < 1) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // With nothing to look for the answer is "not found", given without opening the area.
    if (pair->szKey == nullptr && pair->szValue == nullptr)
        return 0;
    POOL_META meta{};
    POOL_META_OPERATOR ops{};
    if (TARVSpacePoolMetaOpen(vgPath, O_RDONLY, &meta, &ops) != 0) {
        TARV_LOG(LOG_ERR, "Failed to read meta operator: %s", vgPath);
        return -1;
    }
    int rc;
    // The key wins when both are set; the value is then ignored.
    if (pair->szKey != nullptr) {
        rc = ops.pfnGetByKey(&meta, pair->szKey, buf, size);
        if (rc < 0)
            TARV_LOG(LOG_ERR, "Failed to get meta: %s (key: %s)", vgPath, pair->szKey);
    } else {
        rc = ops.pfnGetByValue(&meta, pair->szValue, buf, size);
        if (rc < 0)
            TARV_LOG(LOG_ERR, "Failed to get meta: %s (value: %s)", vgPath, pair->szValue);
    }
    TARVSpacePoolMetaClose(&meta);
    return rc;
}
