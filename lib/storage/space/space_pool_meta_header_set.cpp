/*
 * Writes the in-memory header of a meta area as magic, version and count, the order ReadHeader
 * expects. It does not seek, so the caller must first move the descriptor to offset 0, or the
 * header would land on top of the entries.
 */
#include "common/log.h"
#include "space/space_internal.h"

namespace tarv::space {

int SetHeader(POOL_META *meta)
{
    if (meta == nullptr || meta->fd < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (SpaceIntWriteString(meta->fd, meta->header.magic, sizeof(meta->header.magic)) != 0) {
        TARV_LOG(LOG_ERR, "failed to write magic (%s)", meta->header.magic);
        return -1;
    }
    if (SpaceIntWriteInt(meta->fd, meta->header.version) != 0) {
        TARV_LOG(LOG_ERR, "failed to write version (%u)", meta->header.version);
        return -1;
    }
    if (SpaceIntWriteInt(meta->fd, meta->header.count) != 0) {
        TARV_LOG(LOG_ERR, "failed to write counts (%u)", meta->header.count);
        return -1;
    }
    return 0;
}

}  // namespace tarv::space
