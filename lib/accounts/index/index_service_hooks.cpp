/*
 * Holds the registered home check and forwards to it; the -1 given without one is taken as no
 * match by IndexPersonalFolderMatch.
 */
#include "common/hook_table.h"
#include "index/service_hooks.h"

namespace tarv::index {
namespace {

// constinit sets the table up before any start-up registration runs, so no later constructor can
// wipe it.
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

int HomePathCheck(const char *szPath, char *szUser, int cbUser, char *szHome, int cbHome)
{
    const auto call = g_hooks.Entry(&ServiceHooks::homePathCheck, "homePathCheck");
    return call != nullptr ? call(szPath, szUser, cbUser, szHome, cbHome) : -1;
}

}  // namespace tarv::index
