/*
 * Lets a higher level plug in the services that come from definition files, keeping this module
 * free of a direct call to it.
 */
#include "common/hook_table.h"
#include "firewall/service_hooks.h"

namespace tarv::firewall {
namespace {

// constinit guarantees constant initialization, so the table is ready before any dynamic
// initializer could register hooks.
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

int DefinedServicesPush(TARV_FW_SERVICE **pList)
{
    const auto call = g_hooks.Entry(&ServiceHooks::definedServicesPush, "definedServicesPush");
    return call != nullptr ? call(pList) : -1;
}

}  // namespace tarv::firewall
