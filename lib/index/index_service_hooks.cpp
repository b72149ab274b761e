/*
 * Passes home path checks to a function table registered at run time, and returns -1 while none is
 * set. Only the table's address is kept, so it must stay alive while registered.
 */
#include <syslog.h>

#include "common/log.h"
#include "index/hooks.h"

namespace tarv::index {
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

int HomePathCheck(const char *szPath, char *szUser, int cbUser, char *szHome, int cbHome)
{
    if (g_hooks == nullptr) {
        TARV_LOG(LOG_ERR, "No service hook registered for homePathCheck");
        return -1;
    }
    return g_hooks->homePathCheck(szPath, szUser, cbUser, szHome, cbHome);
}

}  // namespace tarv::index
