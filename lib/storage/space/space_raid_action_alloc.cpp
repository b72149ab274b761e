/*
 * Creates and frees the action records that describe steps on a RAID array. Each action owns its
 * device list. The memory is zeroed, so a new action has no successor and is already a valid list
 * of one, which TARVSpaceRaidActionListFree can release.
 */
#include <syslog.h>

#include <cstdlib>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/space.h"

SPACE_RAID_ACTION *TARVSpaceRaidActionAlloc(void)
{
    auto *action = static_cast<SPACE_RAID_ACTION *>(calloc(1, sizeof(SPACE_RAID_ACTION)));
    if (action == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc space building object, errno=%m");
        return nullptr;
    }
    action->pDevices = TLIBCSzListAlloc(128);
    if (action->pDevices == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc space building device, errno=0x%X", TLIBCErrGet());
        free(action);
        return nullptr;
    }
    return action;
}

void TARVSpaceRaidActionListFree(SPACE_RAID_ACTION *list)
{
    while (list != nullptr) {
        // The successor is saved first, as it cannot be read once the node is freed.
        SPACE_RAID_ACTION *next = list->next;
        TLIBCSzListFree(list->pDevices);
        free(list);
        list = next;
    }
}
