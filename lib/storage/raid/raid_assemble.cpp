/*
 * Turns an assemble request into an mdadm command line and runs it. The exit status is dropped, so
 * 0 says that the command was tried, not that the array is up; -1 covers bad parameters and
 * exhausted memory.
 */
#include <syslog.h>

#include <string>
#include <vector>

#include "common/log.h"
#include "proc/run.h"
#include "raid_internal.h"

int TARVRaidAssemble(const RAID_ASSEMBLE_REQ *pReq)
{
    if (pReq == nullptr || pReq->szDevice == nullptr || pReq->pMembers == nullptr || pReq->pMembers->nItem <= 0) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::vector<std::string> argv = {tarv::raid::kMdadmPath, pReq->szDevice, "-A"};
        if (pReq->force)
            argv.emplace_back("-f");
        if (pReq->szUUID != nullptr) {
            argv.emplace_back("-u");
            argv.emplace_back(pReq->szUUID);
        }
        // Lets mdadm start the array even if fewer members are given than it had when last active.
        argv.emplace_back("--run");
        for (int i = 0; i < pReq->pMembers->nItem; ++i)
            argv.emplace_back(TLIBCSzListGet(pReq->pMembers, i));
        std::string line;
        for (const std::string &a : argv)
            line += (line.empty() ? "" : " ") + a;
        TARV_LOG(LOG_DEBUG, "Do cmd: '%s'", line.c_str());
        // Callers learn the outcome from TARVRaidIsDetected.
        tarv::proc::RunStatus(argv);
        return 0;
    });
}
