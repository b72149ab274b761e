/*
 * Keeps one process-wide pointer to the firewall's service callbacks and forwards the service
 * listing through it. The table is not copied and must outlive its use; without one the call logs
 * and returns -1.
 */
#include <syslog.h>

#include "common/log.h"
#include "firewall/hooks.h"

namespace tarv::firewall {
namespace {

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

int DefinedServicesPush(TARV_FW_SERVICE **pList)
{
    if (g_hooks == nullptr) {
        TARV_LOG(LOG_ERR, "No service hook registered for definedServicesPush");
        return -1;
    }
    return g_hooks->definedServicesPush(pList);
}

}  // namespace tarv::firewall
