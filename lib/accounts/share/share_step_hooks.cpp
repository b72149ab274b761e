/*
 * The part of HookRecord that needs no record type: the template passes in the record's size, its
 * plug-in and a callback bound to the record, and keeps ownership itself.
 */
#include "share/share_step_hooks.h"

#include <syslog.h>

#include <cstdlib>

#include "common/log.h"
#include "tarv/error.h"

namespace tarv::share {

void *HookRecordAlloc(size_t bytes)
{
    void *record = calloc(1, bytes);
    if (record == nullptr)
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
    return record;
}

bool HookScriptsStart(TARVPLUGIN *plugin, const char *scripts, const std::function<int(int)> &run)
{
    if (TARVPluginInit("share", scripts, plugin) != 0) {
        TARV_LOG(LOG_ERR, "Fail to do plugin init" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        // The owner of the record still hands this plug-in to TARVPluginExit when it drops the
        // record, so blInit must be 0 by then.
        plugin->blInit = 0;
        return false;
    }
    if (run(TARV_PLUGIN_ACTION_PRE) != 0)
        TARV_LOG(LOG_ERR, "Fail to execute share plugin (PRE)");
    return true;
}

void HookScriptsEnd(TARVPLUGIN *plugin, const std::function<int(int)> &run)
{
    if (run(TARV_PLUGIN_ACTION_POST) != 0)
        TARV_LOG(LOG_ERR, "Fail to execute share plugin (POST)");
    if (TARVPluginExit(plugin) != 0)
        TARV_LOG(LOG_ERR, "Fail to do plugin exit" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
}

}  // namespace tarv::share
