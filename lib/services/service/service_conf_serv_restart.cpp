/*
 * Reloads what the flags select: the firewall first, then the router tool, and last the relay
 * service if either of the two was asked for. A failed firewall or router step returns -1 and
 * skips the rest, while the relay's result is not looked at. Other bits within 1 to 31 are
 * accepted without effect.
 */
#include "common/log.h"
#include "proc/tool.h"
#include "tarv/error.h"
#include "tarv/firewall.h"
#include "tarv/service.h"

int TLIBServiceConfServRestart(int restartFlags)
{
    if (restartFlags < 1 || restartFlags > 31) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if ((restartFlags & TARV_SERVICE_RESTART_FIREWALL) != 0 && TARVFirewallReload() < 0)
        return -1;
    if ((restartFlags & TARV_SERVICE_RESTART_ROUTER) != 0) {
        tarv::proc::ToolSpec spec;
        spec.argv = {TARV_SERVICE_ROUTER_TOOL, "--hup"};
        const int status = tarv::proc::RunTool(spec).status;
        if (status != 0) {
            if (status > 0)
                TLIBC_ERR_SET(TLIB_ERR_EXEC);
            TARV_LOG(LOG_ERR, "%s failed!" TLIBC_ERR_FMT, TARV_SERVICE_ROUTER_TOOL " --hup", TLIBC_ERR_ARGS);
            return -1;
        }
    }
    if ((restartFlags & (TARV_SERVICE_RESTART_FIREWALL | TARV_SERVICE_RESTART_ROUTER)) != 0)
        TLIBNetService(TLIB_NET_SERVICE_RELAY, TLIB_NET_SERVICE_RELOAD, nullptr);
    return 0;
}
