/*
 * Tells whether the volume that holds a path is writable, by reducing the path to its volume root
 * and reading the mount record there. The answer 0 covers both a read-only volume and every
 * failure.
 */
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/volume.h"

int TARVVolumeIsWritable(const char *path)
{
    if (path == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    VOLUME_PATH_INFO where{};
    if (TARVVolumePathParse(path, &where) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PATH_FORM);
        TARV_LOG(LOG_ERR, "Fail to parse volume path from [%s]", path);
        return 0;
    }
    TARVVOLINFOLIST info{};
    if (TARVMountVolInfoGet(where.szRootPath, &info) != 0) {
        TARV_LOG(LOG_ERR, "Fail to get mount volume info of path [%s]. " TLIBC_ERR_FMT, path, TLIBC_ERR_ARGS);
        return 0;
    }
    return info.writable ? 1 : 0;
}
