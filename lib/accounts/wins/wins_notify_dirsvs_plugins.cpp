/*
 * Tells the "dirsvs" plugins about a change of domain: leave scripts run for the domain that was
 * left, join scripts for the one configured now. The caller passes in the earlier state and the
 * new one is read here, so the call belongs after the configuration has changed. A failure to read
 * the new state or to set up either plugin is logged, and no script runs.
 */
#include <syslog.h>

#include <cstring>

#include "tarv/plugin.h"
#include "wins_internal.h"

namespace {

void RunScripts(TARVPLUGIN *plugin, const char *name)
{
    TARVPluginSetArg(plugin, "TYPE", "domain");
    TARVPluginSetArg(plugin, "DOMAIN", name);
    TARVPluginSetArgInt(plugin, "RESULT", 0);
    TARVPluginAction(TARV_PLUGIN_ACTION_POST, plugin);
}

}  // namespace

void WININotifyDirsvsPlugins(const char *szOldName, const char *szOldSid, int blWasDomain, int blHadSid)
{
    char newName[256] = "";
    char newSid[1024] = "";
    int isDomain = 0;
    if (WINIQuery1(newName, sizeof newName, &isDomain, nullptr) != 0) {
        TARV_WINS_JOIN_LOG("Failed to get domain info.");
        return;
    }
    if (isDomain != 0 && TARVWinDomSidGet(newSid, sizeof newSid) != 1) {
        TARV_WINS_JOIN_LOG("Failed to get domain sid.");
        return;
    }
    TARVPLUGIN join, leave;
    // Zeroed first because the || below skips the second init when the first fails, yet both
    // handles still go to TARVPluginExit.
    memset(&join, 0, sizeof join);
    memset(&leave, 0, sizeof leave);
    if (TARVPluginInit("dirsvs", "dirsvs_join", &join) != 0 || TARVPluginInit("dirsvs", "dirsvs_leave", &leave) != 0) {
        TARV_WINS_JOIN_LOG("failed Init Plugins");
        TARVPluginExit(&join);
        TARVPluginExit(&leave);
        return;
    }
    const char *oldName = szOldName != nullptr ? szOldName : "";
    bool unchanged = false;
    if (blWasDomain != 0) {
        // The SIDs decide when the caller had one, otherwise the names. A domain renamed from OLD
        // to NEW under the same SID runs no script; a move from a domain to a workgroup runs only
        // the leave scripts.
        unchanged = isDomain != 0 && (blHadSid != 0 && szOldSid != nullptr ? strcmp(szOldSid, newSid) == 0
                                                                              : strcmp(oldName, newName) == 0);
        if (!unchanged)
            RunScripts(&leave, oldName);
    }
    if (isDomain != 0 && !unchanged)
        RunScripts(&join, newName);
    TARVPluginExit(&join);
    TARVPluginExit(&leave);
}
