#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/log.h"
#include "file/file_rewrite.h"
#include "tarv/error.h"
#include "tarv/virtual_space.h"
#include "virtual_space/virtual_space_internal.h"

namespace tarv::vspace {

int BackupUnderLock()
{
    return tarv::OrOutOfMemory(-1, [] {
        // Read as a table of root's: a link planted at the map's name (to "/etc/shadow",
        // say) or another user's file never becomes root's copy of the map.
        errno = 0;
        tarv::FilePtr map(tarv::file::OpenTable(VSPACE_LAYER_FILE));
        if (!map) {
            // No map, or none of root's (logged by OpenTable): the last copy stays as it was.
            if (errno != ENOENT)
                TARV_LOG(LOG_ERR, "failed to open %s, errno=%m", VSPACE_LAYER_FILE);
            return 0;
        }
        std::string content;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, map.get())) > 0)
            content.append(buf, n);
        if (ferror(map.get())) {
            TARV_LOG(LOG_ERR, "failed to read %s", VSPACE_LAYER_FILE);
            return 0;
        }
        // A copy that cannot be written is logged but fails nothing: the map itself has
        // changed, and the copy is made again at the next change.
        if (tarv::file::WriteWholeFile(VSPACE_LAYER_BACKUP, content, 0644) != 0)
            TARV_LOG(LOG_ERR, "failed to write %s. " TLIBC_ERR_FMT, VSPACE_LAYER_BACKUP, TLIBC_ERR_ARGS);
        return 0;
    });
}

}  // namespace tarv::vspace

int TARVVirtualSpaceLayerConfBackup(void)
{
    // Under the map's lock: a writer's change is copied whole or not yet.
    VSPACE_LAYER_LOCK lock{};
    if (TARVVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_SHARED, &lock) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_LOCK);
        return -1;
    }
    const int rc = tarv::vspace::BackupUnderLock();
    TARVVirtualSpaceLayerUnlock(&lock);
    return rc;
}
