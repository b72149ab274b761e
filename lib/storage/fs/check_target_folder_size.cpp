/*
 * Tells whether a source folder's files would overflow the space left on a target volume: 1 if
 * they would, 0 if they fit, -1 on bad input.
 */
#include <syslog.h>

#include <cstdint>
#include <cstdio>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/fs.h"

int CheckTargetFolderSize(const char *szFolder, const char *szSubDir, const char *szSrcBase,
                          const char *szTargetVolume)
{
    auto empty = [](const char *s) { return s == nullptr || *s == '\0'; };
    if (empty(szFolder) || empty(szSrcBase) || empty(szTargetVolume)) {
        syslog(LOG_ERR, "%s(%d) Bad parameters.", "CheckTargetFolderSize", __LINE__);
        return -1;
    }
    char tree[1024];
    // Base "/a" and folder "b" give "/a/b"; with szSubDir "s" they give "/a/s/b".
    const int n = szSubDir == nullptr ? snprintf(tree, sizeof(tree), "%s/%s", szSrcBase, szFolder)
                                      : snprintf(tree, sizeof(tree), "%s/%s/%s", szSrcBase, szSubDir, szFolder);
    // A cut path would measure another tree.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(tree)) {
        TARV_LOG(LOG_ERR, "path of %s too long", szFolder);
        TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
        return -1;
    }
    const uint64_t size = TARVFSGetFullDirSize(tree);
    // An exact fit counts as fitting. The available size is 0 when statfs fails, so a tree with
    // any bytes then gives 1.
    return size > TARVFSGetFSAvailSize(szTargetVolume) ? 1 : 0;
}
