/*
 * Keeps one table of share callbacks and sends share lookups through it, so a lookup depends on
 * SetShareHooks having supplied shareGet beforehand.
 */
#include "common/hook_table.h"
#include "tarv/error.h"
#include "usbcopy/share_hooks.h"

namespace tarv::usbcopy {
namespace {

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

int ShareGet(const char *szName, std::string *name, std::string *path)
{
    const auto call = g_hooks.Entry(&ShareHooks::shareGet, "shareGet");
    // With no callback to call, the lookup ends as not supported instead of jumping through null.
    if (call == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
        return -1;
    }
    return call(szName, name, path);
}

}  // namespace tarv::usbcopy
