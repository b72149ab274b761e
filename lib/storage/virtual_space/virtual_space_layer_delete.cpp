/*
 * Removes one key from the layer map, or the whole map when uuid is null, and on request refreshes
 * the backup before the exclusive lock is released.
 */
#include <unistd.h>

#include <cerrno>

#include "common/log.h"
#include "tarv/file.h"
#include "tarv/virtual_space.h"
#include "virtual_space/virtual_space_internal.h"

int TARVVirtualSpaceLayerDelete(const char *uuid, int backup)
{
    if (access(VSPACE_LAYER_FILE, F_OK) != 0)
        return 0;
    VSPACE_LAYER_LOCK lock{};
    if (TARVVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_EXCLUSIVE, &lock) != 0)
        return -1;
    int rc = 0;
    if (uuid != nullptr) {
        const int r = TLIBCFileRemoveKey(VSPACE_LAYER_FILE, uuid);
        if (r < 0) {
            TARV_LOG(LOG_ERR, "failed to remove key (%s) of %s. ret = %d " TLIBC_ERR_FMT, uuid, VSPACE_LAYER_FILE, r,
                     TLIBC_ERR_ARGS);
            rc = -1;
        }
    } else if (unlink(VSPACE_LAYER_FILE) != 0 && errno != ENOENT) {
        TARV_LOG(LOG_ERR, "failed to remove %s, errno=%m", VSPACE_LAYER_FILE);
        rc = -1;
    }
    // Copied under the lock, as a change of the map is.
    if (rc == 0 && backup != 0 && tarv::vspace::BackupUnderLock() != 0)
        rc = -1;
    TARVVirtualSpaceLayerUnlock(&lock);
    return rc;
}
