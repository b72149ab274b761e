/*
 * Forwards three service calls to functions that another part of the program registers through one
 * shared table. SetServiceHooks installs the table, and each wrapper looks up its own entry when
 * called. A lookup that gives null makes the wrapper return -1.
 */
#include "common/hook_table.h"
#include "net/service_hooks.h"

namespace tarv::net {
namespace {

constinit HookTable<ServiceHooks> g_hooks("service");

}  // namespace

void SetServiceHooks(const ServiceHooks *hooks)
{
    g_hooks.Set(hooks);
}

const ServiceHooks *GetServiceHooks()
{
    return g_hooks.Get();
}

int32_t NetService(uint32_t mask, int32_t action)
{
    const auto call = g_hooks.Entry(&ServiceHooks::netService, "netService");
    return call != nullptr ? call(mask, action) : -1;
}

int DDNSDaemonAction(int action)
{
    const auto call = g_hooks.Entry(&ServiceHooks::ddnsDaemonAction, "ddnsDaemonAction");
    return call != nullptr ? call(action) : -1;
}

int PPPoEIsRunning(int fix)
{
    const auto call = g_hooks.Entry(&ServiceHooks::pppoeIsRunning, "pppoeIsRunning");
    return call != nullptr ? call(fix) : -1;
}

}  // namespace tarv::net
