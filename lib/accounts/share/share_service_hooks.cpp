/*
 * Lets the share code call service functions through a table of hooks installed at run time. Each
 * wrapper looks up its entry at the moment of the call and falls back to a fixed answer when there
 * is none: 0 for the id lookup, -1 for the actions.
 */
#include "common/hook_table.h"
#include "share/service_hooks.h"

namespace tarv::share {
namespace {

// Initialised before any dynamic initialiser runs, so hooks may be set from a static constructor.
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

int ServiceIdGet(const char *szName)
{
    const auto call = g_hooks.Entry(&ServiceHooks::serviceIdGet, "serviceIdGet");
    return call != nullptr ? call(szName) : 0;
}

int ServiceLinkRemove(int id)
{
    const auto call = g_hooks.Entry(&ServiceHooks::serviceLinkRemove, "serviceLinkRemove");
    return call != nullptr ? call(id) : -1;
}

int FileSharingReload()
{
    const auto call = g_hooks.Entry(&ServiceHooks::fileSharingReload, "fileSharingReload");
    return call != nullptr ? call() : -1;
}

int ServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szNewPath)
{
    const auto call = g_hooks.Entry(&ServiceHooks::serviceShareUpdate, "serviceShareUpdate");
    return call != nullptr ? call(szOldName, szNewName, szNewPath) : -1;
}

}  // namespace tarv::share
