/*
 * Rewrites the block of a space after its RAIDs or disks have changed. The block is read or built
 * by TARVSpaceBlockInit, adjusted in memory for joined disks and a replaced RAID UUID, and only
 * then written, so a failure before the writes leaves the stored blocks as they were. Joined disks
 * are written before the space's own.
 */
#include <syslog.h>

#include <cstring>
#include <memory>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/space.h"
#include "tarv/list.h"

namespace {

// Adds every item of from that to does not hold yet; false on failure.
bool AddAll(TLIBSZLIST **to, TLIBSZLIST *from)
{
    // A null list counts as empty, so pJoinedDisks may be left out.
    for (int i = 0; from != nullptr && i < from->nItem; ++i) {
        const char *item = TLIBCSzListGet(from, i);
        if (item == nullptr || item[0] == '\0' || TLIBCSzListFind(*to, item) >= 0)
            continue;
        if (TLIBCSzListPush(to, item) < 0)
            return false;
    }
    return true;
}

}  // namespace

int TARVSpaceBlockUpdate(const TARV_BLOCK_UPDATE *request)
{
    if (request == nullptr || request->pSpace == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::unique_ptr<TARV_BLOCK, void (*)(TARV_BLOCK *)> block(TARVSpaceBlockAlloc(), TARVSpaceBlockFree);
    if (block == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc for TARV-Block");
        return -1;
    }
    tarv::ListOwner spaceDisks(TLIBCSzListAlloc(64));
    if (spaceDisks.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc list for RAID migrate");
        return -1;
    }
    tarv::ListOwner allDisks(TLIBCSzListAlloc(256));
    if (allDisks.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc list");
        return -1;
    }
    const int count = TARVSpaceDiskEnum(request->pSpace, spaceDisks.addr());
    if (count <= 0) {
        TARV_LOG(LOG_ERR, "Failed to enum space disk: ret=%d", count);
        return -1;
    }
    TARV_BLOCK_INIT init{};
    init.kind = TARV_BLOCK_INIT_SPACE;
    init.pSpace = request->pSpace;
    init.szNewRaidPath = request->szNewRaidPath;
    init.pDisks = spaceDisks.p;
    // A block that could not be built would be written over the good blocks of every
    // disk, and the next map rebuild would drop the space. The init logs why.
    if (TARVSpaceBlockInit(&init, block.get()) != 0)
        return -1;
    if (!AddAll(allDisks.addr(), spaceDisks.p) || !AddAll(allDisks.addr(), request->pJoinedDisks)) {
        TARV_LOG(LOG_ERR, "Failed to alloc list");
        return -1;
    }
    // The init did not know of the joined disks, so the flag is worked out again over both lists:
    // space disks A and B with a joined C are judged as three.
    block->isCrossEBox = static_cast<uint32_t>(TARVSpaceIsCrossEBox(allDisks.p));
    if (request->szOldRaidUUID != nullptr) {
        const int at = TLIBCSzListFind(block->pRaidUUIDs, request->szOldRaidUUID);
        // An old UUID that is not in the list needs no change; one that is found without a
        // replacement given is an error. The new UUID takes the old one's position.
        if (at >= 0 && (request->szNewRaidUUID == nullptr ||
                        TLIBCSzListSet(&block->pRaidUUIDs, at, request->szNewRaidUUID) < 0)) {
            TARV_LOG(LOG_ERR, "Fail to update RAID UUID of tarvblock");
            return -1;
        }
    }
    // If this write fails, the later write to the space's own disks is not started. A failure
    // there does not undo the blocks written here.
    if (request->pJoinedDisks != nullptr && TARVSpaceDiskBlockSet(request->pJoinedDisks, block.get()) != 0) {
        TARV_LOG(LOG_ERR, "Failed to set disk tarv block");
        return -1;
    }
    if (TARVSpaceBlockSet(request->pSpace, block.get()) != 0) {
        TARV_LOG(LOG_ERR, "Failed to set space tarv block");
        return -1;
    }
    return 0;
}
