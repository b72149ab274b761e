// The file index and the hook scripts around a create or change.
#include <cstdlib>

#include "common/error_keep.h"
#include "common/log.h"
#include "share/share_set_change.h"
#include "tarv/error.h"
#include "tarv/index.h"
#include "tarv/plugin.h"
#include "tarv/share.h"

namespace tarv::share::set {
namespace {

// Enough space to turn the index on: 0x0B00 when there is not.
bool IndexSpaceEnough(const Change &c)
{
    if (!HasBit(c.share, TARV_SHARE_STATUS_FILEINDEX) || HasBit(c.old.get(), TARV_SHARE_STATUS_FILEINDEX))
        return true;
    const int enough = TARVIndexFindexIsSpaceEnough(c.share->szPath);
    if (enough < 0)
        return false;
    if (enough == 0) {
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return false;
    }
    return true;
}

bool AllocateHook(Change &c)
{
    c.hook = static_cast<TARVSHAREPLUGIN *>(calloc(1, sizeof(TARVSHAREPLUGIN)));
    if (c.hook == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return false;
    }
    c.hook->pOldShare = c.old.release();
    c.hook->pNewShare = c.share;
    return true;
}

bool LoadHookScripts(Change &c)
{
    if (TARVPluginInit("share", "share_set", &c.hook->plugin) != 0) {
        TARV_LOG(LOG_ERR, "Fail to do plugin init" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        c.hook->plugin.blInit = 0;
        return false;
    }
    return true;
}

bool RunPreHooks(Change &c)
{
    // The scripts read smb.conf as the changes before this one left it.
    if (!HooksSeeChanges(c))
        return false;
    if (ShareSetPluginRun(TARV_PLUGIN_ACTION_PRE, c.hook) != 0)
        TARV_LOG(LOG_ERR, "Fail to execute share plugin (PRE)");
    return true;
}

}  // namespace

bool HooksSeeChanges(const Change &c)
{
    if (c.batch == nullptr || c.hook->plugin.pScripts == nullptr || c.hook->plugin.pScripts->nItem == 0)
        return true;
    return c.batch->Flush() == 0;
}

// The old index is turned off, or told of the change, before it; a failed change turns it
// back on, or tells it nothing changed, once the hooks heard of the failure.
void AddIndexSteps(Change &c, StepList &steps)
{
    steps.Add("check the index space", [&c] { return IndexSpaceEnough(c); });
    const TARVSHARE *old = c.old.get();
    if (!HasBit(old, TARV_SHARE_STATUS_FILEINDEX))
        return;
    if (!HasBit(c.share, TARV_SHARE_STATUS_FILEINDEX)) {
        steps.Add(
            "turn the index off",
            [&c] {
                TARVShareFindexSet(2, c.oldName);
                return true;
            },
            [&c] { TARVShareFindexSet(1, c.oldRecordName.c_str()); });
    } else if (!IsLockedEncrypted(old)) {
        steps.Add(
            "tell the index of the change",
            [&c] {
                TARVIndexFindexNotify(c.oldName, 1);
                return true;
            },
            [&c] { TARVIndexFindexNotify(c.oldRecordName.c_str(), 0); });
    }
}

// The record's undo runs the hooks after a failed change; the scripts' own steps have
// nothing to take back.
void AddPreHookSteps(Change &c, StepList &steps)
{
    steps.Add("make the hook record", [&c] { return AllocateHook(c); }, [&c] { RunPostHooks(c, -1); });
    steps.Add("load the hook scripts", [&c] { return LoadHookScripts(c); });
    steps.Add("run the PRE hooks", [&c] { return RunPreHooks(c); });
}

// smb.conf must show the change before the scripts hear of it; a failure to write it fails
// the change. The record goes with them.
bool RunPostHooks(Change &c, int result)
{
    if (c.hook == nullptr)
        return result == 0;
    tarv::ErrorKeep keep;
    if (!HooksSeeChanges(c)) {
        keep.Dismiss();
        if (result != 0)
            c.hookWriteError = {true, TLIBCErrGet(), TLIBCErrGetFile(), TLIBCErrGetLine()};
        result = -1;
    }
    c.hook->result = result;
    if (ShareSetPluginRun(TARV_PLUGIN_ACTION_POST, c.hook) != 0)
        TARV_LOG(LOG_ERR, "Fail to execute share plugin (POST)");
    ShareSetPluginExit(c.hook);
    free(c.hook);
    c.hook = nullptr;
    return result == 0;
}

}  // namespace tarv::share::set
