/*
 * Hands a share change to the plugin scripts by setting the share's values as plugin arguments and
 * then running the action of the given type. Both records are checked before the first argument is
 * set. The outcome stored in the hook goes along as RESULT, and the action's own return value is
 * passed back unchanged.
 */
#include "tarv/error.h"
#include "tarv/plugin.h"
#include "tarv/share.h"

namespace {

// The status text, name and path of one share under the names the scripts read.
int SetShareArgs(TARVPLUGIN *plugin, const TARVSHARE *share, const char *statusKey, const char *nameKey,
                 const char *pathKey)
{
    // The text is built in a local buffer, and a failure to build it stops before any of this
    // share's arguments is set.
    char status[32];
    if (ShareStatusTextGet(share->status, status, sizeof status) != 0)
        return -1;
    if (TARVPluginSetArg(plugin, statusKey, status) != 0 || TARVPluginSetArg(plugin, nameKey, share->szName) != 0 ||
        TARVPluginSetArg(plugin, pathKey, share->szPath) != 0)
        return -1;
    return 0;
}

}  // namespace

int ShareSetPluginRun(int type, TARVSHAREPLUGIN *pHook)
{
    if (pHook == nullptr || pHook->plugin.blInit == 0)
        return -1;
    const TARVSHARE *share = pHook->pNewShare;
    if (share == nullptr || share->szName == nullptr || share->szPath == nullptr || share->szName[0] == '\0' ||
        share->szPath[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const TARVSHARE *old = pHook->pOldShare;
    // Without an old record the ORIGIN arguments are left out; with one, its name and path may be
    // empty but not null.
    if (old != nullptr && (old->szName == nullptr || old->szPath == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (old != nullptr &&
        SetShareArgs(&pHook->plugin, old, "ORIGIN_SHARE_STATUS", "ORIGIN_SHARE_NAME", "ORIGIN_SHARE_PATH") != 0)
        return -1;
    if (SetShareArgs(&pHook->plugin, share, "SHARE_STATUS", "SHARE_NAME", "SHARE_PATH") != 0 ||
        TARVPluginSetArgInt(&pHook->plugin, "RESULT", pHook->result) != 0)
        return -1;
    return TARVPluginAction(type, &pHook->plugin);
}
