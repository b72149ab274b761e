/*
 * Hands the state of a share delete to the plugin as named arguments and then runs the plugin
 * action. The values of the whole call go in first, then a numbered group for each share that has
 * a record, then the overall result. The first argument that cannot be set ends the function with
 * -1, so the action does not run on a partial set.
 */
#include <cstdio>

#include "tarv/error.h"
#include "tarv/plugin.h"
#include "tarv/share.h"

namespace {

// "<prefix>_<n>" for the n-th share; the names are short, but a cut name would be another
// variable.
bool Name(char (&buf)[48], const char *prefix, int n)
{
    // snprintf returns the length the full name needs, so 48 or more means it was cut;
    // "SHARE_NAME" with 3 gives SHARE_NAME_3.
    const int len = snprintf(buf, sizeof buf, "%s_%d", prefix, n);
    return len > 0 && len < static_cast<int>(sizeof buf);
}

int SetShare(TARVPLUGIN *plugin, const TARVSHARE *share, int code, int n)
{
    char key[48];
    char status[32];
    char result[16];
    if (ShareStatusTextGet(share->status, status, sizeof status) != 0)
        return -1;
    snprintf(result, sizeof result, "0x%04X", static_cast<unsigned>(code));
    const struct {
        const char *prefix, *value;
    } vars[] = {
        {"SHARE_NAME", share->szName != nullptr ? share->szName : ""},
        {"SHARE_PATH", share->szPath != nullptr ? share->szPath : ""},
        {"SHARE_STATUS", status},
        {"SHARE_OP_RESULT", result},
    };
    for (const auto &v : vars) {
        if (!Name(key, v.prefix, n)) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            return -1;
        }
        if (TARVPluginSetArg(plugin, key, v.value) != 0)
            return -1;
    }
    return 0;
}

}  // namespace

int ShareDeletePluginArgSet(int type, TARVSHAREDELPLUGIN *pHook)
{
    if (pHook == nullptr || pHook->plugin.blInit == 0)
        return -1;
    if (pHook->ppShares == nullptr || pHook->pErrors == nullptr || pHook->nShares <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TARVPLUGIN *plugin = &pHook->plugin;
    if (TARVPluginSetArgInt(plugin, "NITEMS", pHook->nShares) != 0 ||
        TARVPluginSetArgInt(plugin, "CLEAN_DATA", pHook->blCleanData) != 0)
        return -1;
    // A null record is skipped but keeps its number: with the second of three null, _1 and _3 are
    // set while NITEMS stays 3.
    for (int i = 0; i < pHook->nShares; ++i) {
        if (pHook->ppShares[i] != nullptr && SetShare(plugin, pHook->ppShares[i], pHook->pErrors[i], i + 1) != 0)
            return -1;
    }
    if (TARVPluginSetArgInt(plugin, "RESULT", pHook->result) != 0)
        return -1;
    return TARVPluginAction(type, plugin);
}
