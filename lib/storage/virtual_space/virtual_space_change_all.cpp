/*
 * Gives a space a new reference path, a new RAID UUID or both, keeping the layers' own
 * configurations, the stored layer entry and the caller's SPACE_INFO in step. The request is
 * validated and permission asked before anything is touched. The layer implementations then change
 * first, the stored entry is written next and the in-memory record is updated last. Callback
 * events bracket this work when the permission check turns them on.
 */
#include <cstring>

#include "common/log.h"
#include "tarv/virtual_space.h"

namespace {

// Whether the text fits a record field of size bytes with its terminator.
bool Fits(const char *text, size_t size) { return text != nullptr && strlen(text) < size; }

}  // namespace

// A null callback is allowed and drops the event, so callers need no test of their own.
void VirtualSpaceLayerChangeCall(VSPACE_CHANGE_CALLBACK callback, int code, int value)
{
    if (callback == nullptr)
        return;
    VSPACE_CHANGE_EVENT event{code, value, 0};
    callback(&event);
}

int TARVVirtualSpaceChangeAll(VSPACE_CHANGE_REQUEST *req)
{
    if (req == nullptr || req->pSpace == nullptr || req->flags == 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SPACE_INFO *space = req->pSpace;
    // Each flag makes its text mandatory: Fits refuses null, so past the check below a flagged
    // text is used without another null test.
    const bool newRef = (req->flags & VSPACE_CHANGE_REFERENCE) != 0;
    const bool newUuid = (req->flags & VSPACE_CHANGE_RAID_UUID) != 0;
    // Refused before anything changes, rather than a record cut short at the end.
    if ((newRef && !Fits(req->szNewReference, sizeof(space->szRefPath))) ||
        (newUuid && !Fits(req->szNewUUID, sizeof(RAID_INFO::szUUID)))) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int second = 0;
    if (TARVVirtualSpaceCanDo(space, VSPACE_ACTION_CHANGE, VSPACE_LAYER_ALL, &second) != 1)
        return -1;
    char *uuid = nullptr;
    TLIBSZHASH *hash = nullptr;
    if (TARVVirtualSpaceCommonInputGet(space, &uuid, &hash) != 0) {
        TARV_LOG(LOG_ERR, "Failed to get space info " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    const bool events = second == 1;
    if (events) {
        VirtualSpaceLayerChangeCall(req->pfnCallback, 8, 0);
        VirtualSpaceLayerChangeCall(req->pfnCallback, 10, 0);
    }
    int rc = 0;
    int mask = 0;
    if (TARVVirtualSpaceLayerNumGet(space, &mask) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        rc = -1;
    } else {
        // Runs while the space still carries its old reference path, because the FCACHE row finds
        // its configuration by that path.
        TARVVirtualSpaceImplementChange(space, req->flags, req->szNewReference, uuid, req->szNewUUID, mask);
        if (newRef && TLIBCSzHashSetValue(&hash, VSPACE_KEY_REFERENCE, req->szNewReference) < 0) {
            TARV_LOG(LOG_ERR, "Failed to set reference [%s] of space [%s] " TLIBC_ERR_FMT, req->szNewReference,
                     space->szDevPath, TLIBC_ERR_ARGS);
            rc = -1;
        }
        if (newUuid) {
            // The old line goes only once the new one is written, and never when both
            // are the same line.
            if (TARVVirtualSpaceLayerSet(req->szNewUUID, hash) != 0) {
                TARV_LOG(LOG_ERR, "Failed to move layers of space [%s] from [%s] to [%s] " TLIBC_ERR_FMT,
                         space->szDevPath, uuid, req->szNewUUID, TLIBC_ERR_ARGS);
                rc = -1;
            } else if (strcmp(req->szNewUUID, uuid) != 0) {
                TARVVirtualSpaceLayerDelete(uuid, 1);
            }
        } else {
            TARVVirtualSpaceLayerSet(uuid, hash);
        }
        if (newUuid) {
            // The UUID lives in the first RAID's record; without one there is nothing to update,
            // which is logged and leaves rc as it stands.
            if (space->pRaidList == nullptr || space->pRaidList->pInfo == nullptr) {
                TARV_LOG(LOG_ERR, "Not found RAID. Failed to change RAID UUID [%s] of space [%s]", req->szNewUUID,
                         space->szDevPath);
            } else {
                RAID_INFO *raid = space->pRaidList->pInfo;
                // The extra byte is the terminator. Fits let through only text shorter than the
                // field, so even the longest one fills it exactly.
                memcpy(raid->szUUID, req->szNewUUID, strlen(req->szNewUUID) + 1);
            }
        }
        if (newRef)
            memcpy(space->szRefPath, req->szNewReference, strlen(req->szNewReference) + 1);
    }
    // Whoever got 8 and 10 also gets 11 and 9, even when rc is -1: nothing returns between the two
    // blocks.
    if (events) {
        VirtualSpaceLayerChangeCall(req->pfnCallback, 11, 0);
        VirtualSpaceLayerChangeCall(req->pfnCallback, 9, 0);
    }
    TARVVirtualSpaceCommonInputFree(uuid, hash);
    return rc;
}
