/*
 * Adds devices to an existing array and then has the block information of the space updated. The
 * disks reported as joined come from the task, while the devices added come from pDevices. With
 * repair items in the task, the disks of all items are joined; otherwise its new disks are.
 */
#include <syslog.h>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/raid.h"
#include "tarv/space.h"
#include "tarv/list.h"

namespace {

// A missing source list counts as empty and gives true.
bool PushAll(TLIBSZLIST **to, TLIBSZLIST *from)
{
    for (int i = 0; from != nullptr && i < from->nItem; ++i)
        if (TLIBCSzListPush(to, TLIBCSzListGet(from, i)) < 0)
            return false;
    return true;
}

}  // namespace

int TARVSpaceRaidAddDisk(const SPACE_TASK *task, SPACE_RAID_ACTION *action, TLIBSZLIST *pDevices)
{
    if (task == nullptr || action == nullptr || pDevices == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The list is complete before the first device is added, so running out of memory here leaves
    // the array unchanged.
    tarv::ListOwner joined(TLIBCSzListAlloc(256));
    bool listed = joined.p != nullptr;
    if (task->pRepairItems != nullptr) {
        for (const SPACE_REPAIR_ITEM *item = task->pRepairItems; listed && item != nullptr; item = item->next)
            listed = PushAll(joined.addr(), item->pDisks);
    } else {
        listed = listed && PushAll(joined.addr(), task->pNewDisks);
    }
    if (!listed) {
        TARV_LOG(LOG_ERR, "Fail to allocate list");
        return -1;
    }
    // Stops at the first device that fails. Devices added before it stay in the array, and the
    // block update is not reached.
    for (int i = 0; i < pDevices->nItem; ++i) {
        const char *device = TLIBCSzListGet(pDevices, i);
        if (TARVRaidAdd(action->szRaidPath, device) != 0) {
            TARV_LOG(LOG_ERR, "Failed to add %s into %s", device, action->szRaidPath);
            return -1;
        }
    }
    // The result tells of the members, which are in the array whatever the blocks say.
    TARV_BLOCK_UPDATE update{};
    update.pSpace = task->pSpace;
    update.pJoinedDisks = joined.p;
    if (TARVSpaceBlockUpdate(&update) != 0)
        TARV_LOG(LOG_ERR, "Failed to update tarv-block of %s", action->szRaidPath);
    return 0;
}
