/*
 * Forwards three share lookups to functions in a single hook table held for the whole process. A
 * lookup without a registered function returns -1.
 */
#include "common/hook_table.h"
#include "volume/share_hooks.h"

namespace tarv::volume {
namespace {

// Constant initialisation makes the table ready before any dynamic initialiser in the program
// runs.
constinit HookTable<ShareHooks> g_hooks("share");

}  // namespace

void SetShareHooks(const ShareHooks *hooks)
{
    g_hooks.Set(hooks);
}

const ShareHooks *GetShareHooks()
{
    return g_hooks.Get();
}

int EsataShareEnum(TLIBSZLIST **pList)
{
    // The pointer to member selects the slot, and the null test keeps an empty one from being
    // called.
    const auto call = g_hooks.Entry(&ShareHooks::esataShareEnum, "esataShareEnum");
    return call != nullptr ? call(pList) : -1;
}

int ShareNamePathGet(const char *szName, std::string *name, std::string *path)
{
    const auto call = g_hooks.Entry(&ShareHooks::shareNamePathGet, "shareNamePathGet");
    return call != nullptr ? call(szName, name, path) : -1;
}

int ShareMapNamePathGet(const char *szKey, std::string *name, std::string *path)
{
    const auto call = g_hooks.Entry(&ShareHooks::shareMapNamePathGet, "shareMapNamePathGet");
    return call != nullptr ? call(szKey, name, path) : -1;
}

}  // namespace tarv::volume
