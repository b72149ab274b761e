/*
 * Tells whether PPPoE is running by comparing the stored switch with the adsl-connect processes,
 * all under the info file's lock. Gives 1 for on and running, 0 for not, -1 on failure.
 */
#include <strings.h>

#include "proc/tool.h"
#include "tarv/conf.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "tarv/proc.h"
#include "tarv/service.h"

namespace {

int PPPoECheck(int fix)
{
    char value[64] = "";
    const int got = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "pppoe_enable", value, sizeof value, 0);
    if (got < 0)
        return -1;
    // A result of 0 counts as off, and the processes are not looked at.
    if (got == 0)
        return 0;
    int pids[256];
    const int running = TLIBCProcPs("adsl-connect", pids, 256);
    if (strcasecmp(value, "yes") == 0) {
        if (running < 0)
            return -1;
        if (running > 0)
            return 1;
        // fix governs only this write: "yes" without a process becomes "no", while the stop below
        // runs either way.
        if (fix && TLIBCFileSetKeyValue(TLIB_INFO_CONF, "pppoe_enable", "no", TLIB_INFO_LINE_FORMAT) < 0)
            return -1;
        return 0;
    }
    // Switched off but still connected: the connection goes.
    if (running > 0) {
        tarv::proc::ToolSpec spec;
        spec.argv = {"/usr/sbin/adsl-stop"};
        tarv::proc::RunTool(spec);
    }
    return 0;
}

}  // namespace

int TLIBServicePPPoEIsRunning(int fix)
{
    // Shared to read, exclusive for the fix (TLIB_LOCK_TARVINFO, non-blocking).
    if (TLIBCFileLock(fix ? 0x806 : 0x805, 5) != 0)
        return -1;
    const int result = PPPoECheck(fix);
    // A failed unlock turns even a good result into -1.
    if (TLIBCFileUnlock(TLIB_LOCK_TARVINFO) != 0)
        return -1;
    return result;
}
