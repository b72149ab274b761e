/*
 * Forwards questions about shares to the registered calls; without them a path counts as outside
 * both shares and recycle bins.
 */
#include "common/hook_table.h"
#include "index/share_hooks.h"

namespace tarv::index {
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

// Without a hook *share stays as the caller made it, so test the result before reading it.
bool ShareOfPath(const char *szPath, PathShare *share)
{
    const auto call = g_hooks.Entry(&ShareHooks::shareOfPath, "shareOfPath");
    return call != nullptr ? call(szPath, share) : false;
}

int IsShareRecycle(const char *szPath)
{
    const auto call = g_hooks.Entry(&ShareHooks::isShareRecycle, "isShareRecycle");
    return call != nullptr ? call(szPath) : 0;
}

}  // namespace tarv::index
