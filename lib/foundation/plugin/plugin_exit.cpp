/*
 * Frees the scripts and variables of a hook record and empties it, so that a later
 * TARVPluginAction finds blInit unset and does nothing.
 */
#include "plugin_internal.h"
#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/plugin.h"

int TARVPluginExit(TARVPLUGIN *pPlugin)
{
    TARV_PLUGIN_KEEP_CALLER_ERROR();
    if (pPlugin == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBCSzListFree(pPlugin->pScripts);
    TLIBCSzHashFree(pPlugin->pArgs);
    *pPlugin = TARVPLUGIN{};
    return 0;
}
