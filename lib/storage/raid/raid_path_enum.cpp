/*
 * Appends the /dev/mdN paths of running arrays to a list the caller has allocated, by globbing
 * /sys/block and asking TARVRaidIsDetected about each number.
 */
#include <glob.h>
#include <syslog.h>

#include <cstdio>
#include <memory>

#include "common/guard.h"
#include "common/log.h"
#include "raid_internal.h"
#include "tarv/error.h"

int TARVRaidPathEnum(TLIBSZLIST **pList)
{
    if (pList == nullptr || *pList == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char pattern[] = "/sys/block/md*";
    glob_t g{};
    const int rc = glob(pattern, GLOB_NOSORT, nullptr, &g);
    tarv::GlobPtr owner(&g);
    if (rc == GLOB_NOMATCH)
        return 0;
    if (rc != 0) {
        TARV_LOG(LOG_DEBUG, "failed to glob '%s', errno=%m", pattern);
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        return -1;
    }
    for (size_t i = 0; i < g.gl_pathc; ++i) {
        // Partitionable arrays (md_dN) are not listed.
        int mdNo = 0;
        // md127 passes and gives 127, while md_d0 fails at the first character after md.
        if (!tarv::raid::NumberAfter(g.gl_pathv[i], "/sys/block/md", &mdNo)) {
            TARV_LOG(LOG_DEBUG, "Failed to parse raid path %s, errno=%m",
                     g.gl_pathv[i]);
            continue;
        }
        char path[32];
        snprintf(path, sizeof(path), "/dev/md%d", mdNo);
        // A block entry can exist without a running array; a device that fails to open is left out
        // as well.
        if (TARVRaidIsDetected(path) != 1)
            continue;
        // Paths pushed earlier stay in the list on this error.
        if (TLIBCSzListPush(pList, path) < 0)
            return -1;
    }
    return 0;
}
