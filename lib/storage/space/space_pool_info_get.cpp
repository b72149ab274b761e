#include <syslog.h>

#include "common/log.h"
#include "tarv/space.h"

int SpacePoolInfoGet(const char *vgPath, SPACE_INFO **list)
{
    if (vgPath == nullptr || list == nullptr || *list != nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A pool's device path is its VG path; a reference path never selects a pool.
    const int32_t typeMask = SPACE_TYPE_STORAGE_POOL;
    SPACE_FILTER filter{};
    filter.szDevPath = vgPath;
    filter.pTypeMask = &typeMask;
    const int count = TARVSpaceInfoEnum(&filter, list);
    if (count < 0)
        return -1;
    return count > 0 ? 1 : 0;
}
