/*
 * Passes the share name, share path, action and result of a hook record to its plugin as named
 * arguments, then runs the plugin for the given type. A lock is announced as "encrypt" and a mount
 * as "decrypt"; another action is refused.
 */
#include "tarv/error.h"
#include "tarv/plugin.h"
#include "tarv/share.h"

int ShareEncryptPluginRun(int type, TARVSHAREENCPLUGIN *pHook)
{
    if (pHook == nullptr || pHook->plugin.blInit == 0)
        return -1;
    const TARVSHAREENCINFO *req = pHook->pRequest;
    if (req == nullptr || req->szShareName[0] == '\0' || pHook->szSharePath[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *action = pHook->action == TARV_SHARE_ENC_ACTION_LOCK    ? "encrypt"
                         : pHook->action == TARV_SHARE_ENC_ACTION_MOUNT ? "decrypt"
                                                                        : nullptr;
    if (action == nullptr)
        return -1;
    // The first argument that cannot be set ends the call, so the plugin does not run with part of
    // them.
    if (TARVPluginSetArg(&pHook->plugin, "SHARE_NAME", req->szShareName) != 0 ||
        TARVPluginSetArg(&pHook->plugin, "SHARE_PATH", pHook->szSharePath) != 0 ||
        TARVPluginSetArg(&pHook->plugin, "ENC_ACTION", action) != 0 ||
        TARVPluginSetArgInt(&pHook->plugin, "RESULT", pHook->result) != 0)
        return -1;
    return TARVPluginAction(type, &pHook->plugin);
}
