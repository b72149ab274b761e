/*
 * Resolves a share path to the root path of its volume.
 */
#include <cstdio>

#include "tarv/error.h"
#include "tarv/share.h"
#include "tarv/volume.h"

int TARVShareNamePathGet(const char *szSharePath, char *szVolPath, int sizeVolPath)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szSharePath) || !TLIBC_CHECK_ARG(((void *)0) != szVolPath) ||
        !TLIBC_CHECK_ARG(0 < sizeVolPath))
        return -1;
    VOLUME_PATH_INFO info{};
    if (TARVVolumePathParse(szSharePath, &info) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_VOLUME_PATH);
        return -1;
    }
    // snprintf returns the full length without the terminator, so a result equal to sizeVolPath
    // already means the path was cut.
    if (snprintf(szVolPath, static_cast<size_t>(sizeVolPath), "%s", info.szRootPath) >= sizeVolPath) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    return 0;
}
