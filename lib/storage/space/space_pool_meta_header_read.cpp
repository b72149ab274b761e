/*
 * Reads the magic, version and count of a meta area, in the order in which SetHeader writes them.
 * Reading starts at the current position of the descriptor, so it must stand at the start of the
 * area, as it does right after the open.
 */
#include "common/log.h"
#include "space/space_internal.h"

namespace tarv::space {

int ReadHeader(int fd, POOL_META_HEADER *header)
{
    if (fd < 0 || header == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (SpaceIntReadString(fd, header->magic, sizeof(header->magic)) != 0) {
        TARV_LOG(LOG_ERR, "failed to read magic");
        return -1;
    }
    // Whatever the area holds, the magic is a text from here on.
    header->magic[sizeof(header->magic) - 1] = '\0';
    if (SpaceIntReadInt(fd, &header->version) != 0) {
        TARV_LOG(LOG_ERR, "failed to read version");
        return -1;
    }
    if (SpaceIntReadInt(fd, &header->count) != 0) {
        TARV_LOG(LOG_ERR, "failed to read counts");
        return -1;
    }
    return 0;
}

}  // namespace tarv::space
