/*
 * Builds the member list of one md array by globbing the dev-* entries that sysfs keeps under the
 * array's number and turning each into a node.
 */
#include <glob.h>
#include <syslog.h>

#include <cstdio>
#include <memory>

#include "common/guard.h"
#include "common/log.h"
#include "raid_internal.h"
#include "tarv/error.h"

int TARVRaidDiskListGet(const char *szMdPath, RAID_DISK_LIST **ppMembers)
{
    if (szMdPath == nullptr || ppMembers == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int mdNo = 0;
    if (!tarv::raid::MdNumberParse(szMdPath, &mdNo)) {
        TARV_LOG(LOG_DEBUG, "invalide path %s, errno=%m", szMdPath);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PATH_FORM);
        return -1;
    }
    char pattern[64];
    snprintf(pattern, sizeof(pattern), "/sys/block/md%d/md/dev-*", mdNo);
    glob_t g{};
    const int rc = glob(pattern, GLOB_NOSORT, nullptr, &g);
    // Taking ownership before rc is tested frees the glob result on the early returns too.
    tarv::GlobPtr owner(&g);
    if (rc == GLOB_NOMATCH)
        return 0;
    if (rc != 0) {
        TARV_LOG(LOG_DEBUG, "failed to glob '%s', errno=%m", pattern);
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        return -1;
    }
    for (size_t i = 0; i < g.gl_pathc; ++i) {
        RAID_DISK_LIST *node = nullptr;
        if (TARVRaidDiskCreate(g.gl_pathv[i], &node) != 0) {
            TARV_LOG(LOG_DEBUG, "Failed to create disk info from %s ,errno=0X%X",
                     g.gl_pathv[i], TLIBCErrGet());
            // One entry that fails is left out and the call still returns 0, so the list can be
            // short.
            continue;
        }
        // New nodes go in front of whatever the list already holds, so pass a null head for a
        // fresh list.
        TARVRaidDiskListPush(ppMembers, node);
    }
    return 0;
}
