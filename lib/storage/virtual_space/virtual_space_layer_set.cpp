#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/file.h"
#include "tarv/virtual_space.h"
#include "virtual_space/virtual_space_internal.h"

int TARVVirtualSpaceLayerSet(const char *uuid, TLIBSZHASH *hash)
{
    if (uuid == nullptr || hash == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (hash->nUsed <= 0)
        return 0;
    tarv::MallocPtr<char> text(TARVVirtualSpaceLayerEntryTostr(hash));
    if (text == nullptr)
        return -1;
    VSPACE_LAYER_LOCK lock{};
    if (TARVVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_EXCLUSIVE, &lock) != 0)
        return -1;
    int rc = 0;
    // A space without layers has no line.
    const bool noLayer = hash->nUsed == 2 && TLIBCSzHashGetValue(hash, VSPACE_KEY_SPACE) != nullptr &&
                         TLIBCSzHashGetValue(hash, VSPACE_KEY_REFERENCE) != nullptr;
    if (noLayer && access(VSPACE_LAYER_FILE, F_OK) != 0 && errno == ENOENT) {
        // No map: no line to remove.
    } else if (noLayer) {
        const int r = TLIBCFileRemoveKey(VSPACE_LAYER_FILE, uuid);
        if (r < 1 && TLIBCErrGet() != TLIB_ERR_NOT_FOUND) {
            TARV_LOG(LOG_ERR, "failed to remove key (%s) of %s. ret = %d " TLIBC_ERR_FMT, uuid, VSPACE_LAYER_FILE, r,
                     TLIBC_ERR_ARGS);
            rc = -1;
        }
    } else if (TLIBCFileSetKeyValue(VSPACE_LAYER_FILE, uuid, text.get(), "%s=\"%s\"\n") < 0) {
        TARV_LOG(LOG_ERR, "failed to set key value (%s/%s) into %s. " TLIBC_ERR_FMT, uuid, text.get(),
                 VSPACE_LAYER_FILE, TLIBC_ERR_ARGS);
        rc = -1;
    }
    // The copy is made while the lock is still held: it is of this change, and no wait
    // for the lock can fail it once the map has changed.
    if (rc == 0 && tarv::vspace::BackupUnderLock() != 0) {
        TARV_LOG(LOG_ERR, "failed to archive layer file for space[%s]. " TLIBC_ERR_FMT, uuid, TLIBC_ERR_ARGS);
        rc = -1;
    }
    TARVVirtualSpaceLayerUnlock(&lock);
    return rc;
}
