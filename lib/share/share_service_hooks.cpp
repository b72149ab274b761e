/*
 * Forwards service calls to a registered table of functions. All calls go through one global
 * pointer; while it is null, they log an error and return a fallback value.
 */
#include <syslog.h>

#include "common/log.h"
#include "share/hooks.h"

namespace tarv::share {
namespace {

// constinit makes it null before any dynamic initialiser runs.
constinit const ServiceHooks *g_hooks = nullptr;

}  // namespace

void SetServiceHooks(const ServiceHooks *hooks)
{
    // Only the pointer is kept, so the table must outlive its use; null brings the fallbacks back.
    g_hooks = hooks;
}

const ServiceHooks *GetServiceHooks()
{
    return g_hooks;
}

int ServiceIdGet(const char *szName)
{
    if (g_hooks == nullptr) {
        TARV_LOG(LOG_ERR, "No service hook registered for serviceIdGet");
        // The fallback is 0 here, while the other calls return -1.
        return 0;
    }
    return g_hooks->serviceIdGet(szName);
}

int ServiceLinkRemove(int id)
{
    if (g_hooks == nullptr) {
        TARV_LOG(LOG_ERR, "No service hook registered for serviceLinkRemove");
        return -1;
    }
    return g_hooks->serviceLinkRemove(id);
}

int FileSharingReload()
{
    if (g_hooks == nullptr) {
        TARV_LOG(LOG_ERR, "No service hook registered for fileSharingReload");
        return -1;
    }
    return g_hooks->fileSharingReload();
}

int ServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szNewPath)
{
    if (g_hooks == nullptr) {
        TARV_LOG(LOG_ERR, "No service hook registered for serviceShareUpdate");
        return -1;
    }
    return g_hooks->serviceShareUpdate(szOldName, szNewName, szNewPath);
}

}  // namespace tarv::share
