/*
 * Gathers what the layer operations start from: the space's UUID and the hash of its stored layer
 * entry, either of which is skipped when its pointer is null. A space without a stored entry gets
 * a newly initialised hash. After success the caller releases both with
 * TARVVirtualSpaceCommonInputFree.
 */
#include <cstdlib>

#include "common/log.h"
#include "tarv/virtual_space.h"

int TARVVirtualSpaceCommonInputGet(SPACE_INFO *space, char **uuid, TLIBSZHASH **hash)
{
    if (space == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Cleared first, so a failure further down leaves the caller with a null uuid.
    if (uuid != nullptr)
        *uuid = nullptr;
    bool allocated = false;  // then freed here on failure
    auto fail = [&] {
        if (allocated) {
            TLIBCSzHashFree(*hash);
            *hash = nullptr;
        }
        // A hash of the caller's stays the caller's: *hash still points at it.
        return -1;
    };
    if (hash != nullptr) {
        if (*hash != nullptr) {
            TLIBCSzHashClear(*hash);
        } else {
            *hash = TLIBCSzHashAlloc(1024);
            if (*hash == nullptr) {
                TARV_LOG(LOG_ERR, "Failed to alloc list, " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
                return -1;
            }
            allocated = true;
        }
        VSPACE_LAYER_KEY key{nullptr, space->szDevPath};
        if (TARVVirtualSpaceLayerGet(VSPACE_LAYER_FILE, &key, hash, nullptr) != 0) {
            // Only a missing entry is replaced by a fresh one. After another error the entry may
            // well exist, and a later save of a fresh hash would overwrite it.
            if (TLIBCErrGet() != TLIB_ERR_NOT_FOUND) {
                TARV_LOG(LOG_ERR, "Failed to get vspace mapping list, " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
                return fail();
            }
            if (TARVVirtualSpaceLayerInit(space, hash) != 0)
                return fail();
        }
    }
    if (uuid != nullptr) {
        *uuid = TARVSpaceUUIDGet(space);
        if (*uuid == nullptr) {
            TARV_LOG(LOG_DEBUG, "Failed to get uuid of space [%s]", space->szDevPath);
            return fail();
        }
    }
    return 0;
}

void TARVVirtualSpaceCommonInputFree(char *uuid, TLIBSZHASH *hash)
{
    free(uuid);
    TLIBCSzHashFree(hash);
}
