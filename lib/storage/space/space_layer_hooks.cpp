/*
 * Forwards calls on a space's layers to functions installed at run time in one shared table,
 * g_hooks. Each wrapper looks up its entry by member pointer and name and returns what that entry
 * returns, or -1 when the lookup gives null. SetLayerHooks therefore has to run first, and a -1
 * alone does not tell a missing hook from one that failed.
 */
#include "common/hook_table.h"
#include "space/layer_hooks.h"

namespace tarv::space {
namespace {

constinit HookTable<LayerHooks> g_hooks("virtual space");

}  // namespace

void SetLayerHooks(const LayerHooks *hooks)
{
    g_hooks.Set(hooks);
}

const LayerHooks *GetLayerHooks()
{
    return g_hooks.Get();
}

int LayersDeleteAll(SPACE_INFO *space)
{
    const auto call = g_hooks.Entry(&LayerHooks::deleteAll, "deleteAll");
    return call != nullptr ? call(space) : -1;
}

int LayerSpacepathGet(const char *dev, char *out, int outLen)
{
    const auto call = g_hooks.Entry(&LayerHooks::layerSpacepathGet, "layerSpacepathGet");
    return call != nullptr ? call(dev, out, outLen) : -1;
}

int LayersInfoCheck(SPACE_INFO *space)
{
    const auto call = g_hooks.Entry(&LayerHooks::infoCheck, "infoCheck");
    return call != nullptr ? call(space) : -1;
}

int LayersRaidUuidChange(SPACE_INFO *space, const char *szNewUUID)
{
    const auto call = g_hooks.Entry(&LayerHooks::raidUuidChange, "raidUuidChange");
    return call != nullptr ? call(space, szNewUUID) : -1;
}

int SsdCacheNamesGet(std::vector<std::string> *names)
{
    const auto call = g_hooks.Entry(&LayerHooks::ssdCacheNamesGet, "ssdCacheNamesGet");
    return call != nullptr ? call(names) : -1;
}

}  // namespace tarv::space
