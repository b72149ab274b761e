/*
 * Rebuilds an assemble request from a stored array description and passes it to TARVRaidAssemble.
 * A failure there is logged but still returns 0.
 */
#include <syslog.h>

#include <cerrno>

#include "common/guard.h"
#include "common/log.h"
#include "raid_internal.h"
#include "tarv/list.h"

int TARVRaidAssembleByInfo(const RAID_INFO *pInfo)
{
    if (pInfo == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    tarv::ListOwner members(TLIBCSzListAlloc(1024));
    if (members.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to allocate, errno=0x%X", errno);
        return -1;
    }
    for (const RAID_DISK_LIST *m = pInfo->pMembers; m != nullptr; m = m->next) {
        if (TLIBCSzListPush(members.addr(), m->szPath) < 0) {
            TARV_LOG(LOG_ERR, "Failed to allocate, errno=0x%X", errno);
            return -1;
        }
    }
    // Zeroing leaves the force flag off.
    RAID_ASSEMBLE_REQ req{};
    req.szDevice = const_cast<char *>(pInfo->szPath);
    // An empty UUID becomes null, which makes TARVRaidAssemble leave out "-u" instead of passing
    // an empty argument to it.
    req.szUUID = pInfo->szUUID[0] != '\0' ? const_cast<char *>(pInfo->szUUID) : nullptr;
    req.pMembers = members.p;
    if (TARVRaidAssemble(&req) != 0)
        TARV_LOG(LOG_ERR, "Failed to assemble %s", pInfo->szPath);
    return 0;
}
