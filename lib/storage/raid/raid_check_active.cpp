/*
 * Reads an array's state from sysfs and returns 1 for clean, 0 for another state and -1 when it
 * can't be determined.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "raid_internal.h"
#include "tarv/error.h"

int TARVRaidCheckActive(const char *szMdPath)
{
    if (szMdPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int mdNo = 0;
    if (!tarv::raid::MdNumberParse(szMdPath, &mdNo)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PATH_FORM);
        return -1;
    }
    char path[64];
    snprintf(path, sizeof(path), "/sys/block/md%d/md/array_state", mdNo);
    tarv::FilePtr fp(fopen(path, "re"));
    if (!fp) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    char line[64];
    if (fgets(line, sizeof(line), fp.get()) == nullptr) {
        TARV_LOG(LOG_ERR, "Fail to get result from [%s]", path);
        return -1;
    }
    // Only the prefix is compared because fgets keeps the line end. A state of "active" gives 0
    // here.
    return strncmp(line, "clean", 5) == 0 ? 1 : 0;
}
