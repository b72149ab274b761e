/*
 * Passes network service, DDNS and PPPoE calls to a function table registered at run time. Each of
 * these calls logs a line and returns -1 while no table is set.
 */
#include <syslog.h>

#include "common/log.h"
#include "net/hooks.h"

namespace tarv::net {
namespace {

// Only the address is kept, so the table must stay alive while registered; passing null to
// SetServiceHooks removes it.
constinit const ServiceHooks *g_hooks = nullptr;

}  // namespace

void SetServiceHooks(const ServiceHooks *hooks)
{
    g_hooks = hooks;
}

const ServiceHooks *GetServiceHooks()
{
    return g_hooks;
}

int32_t NetService(uint32_t mask, int32_t action)
{
    if (g_hooks == nullptr) {
        TARV_LOG(LOG_ERR, "No service hook registered for netService");
        return -1;
    }
    return g_hooks->netService(mask, action);
}

int DDNSDaemonAction(int action)
{
    if (g_hooks == nullptr) {
        TARV_LOG(LOG_ERR, "No service hook registered for ddnsDaemonAction");
        return -1;
    }
    return g_hooks->ddnsDaemonAction(action);
}

int PPPoEIsRunning(int fix)
{
    if (g_hooks == nullptr) {
        TARV_LOG(LOG_ERR, "No service hook registered for pppoeIsRunning");
        return -1;
    }
    return g_hooks->pppoeIsRunning(fix);
}

}  // namespace tarv::net
