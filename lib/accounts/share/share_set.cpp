#include <cstdlib>

#include "common/log.h"
#include "share/share_set_change.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace tarv::share::set {

Change::~Change()
{
    if (locked || db != nullptr)
        Unlock(*this);
    if (hook != nullptr) {
        TARVShareFree(hook->pOldShare);
        TARVPluginExit(&hook->plugin);
        free(hook);
    }
}

void AddKeep(StepList &steps, std::function<void()> note)
{
    steps.Keep();
    steps.Add("keep what is done", [] { return true; }, std::move(note));
}

namespace {

// One create or change, in the order the settings that depend on the share must follow
// it. Every check comes before the first change; the hooks after the change hear of its
// result, and the index is put back after them when it failed.
int RunChange(Change &c)
{
    StepList request;
    AddRequestSteps(c, request);
    if (!request.Run(c.Label()))
        return -1;
    StepList steps;
    AddPathSteps(c, steps);
    AddIndexSteps(c, steps);
    AddPreHookSteps(c, steps);
    steps.AddList("change the share under the lock", [&c] { return RunLocked(c); });
    steps.Add("hand the share on", [&c] {
        AfterSuccess(c);
        return true;
    });
    steps.Add("run the POST hooks", [&c] { return RunPostHooks(c, 0); });
    if (steps.Run(c.Label()))
        return 0;
    if (c.hookWriteError.set)
        TLIBCErrSet(c.hookWriteError.code, c.hookWriteError.file, c.hookWriteError.line);
    return -1;
}

}  // namespace
}  // namespace tarv::share::set

int TARVShareSet(const char *szOldName, TARVSHARE *pShare, TARVCOPYOPT *pCopyOpt)
{
    return tarv::share::ShareSetIn(nullptr, szOldName, pShare, pCopyOpt);
}

namespace tarv::share {

int ShareSetIn(ChangeBatch *batch, const char *oldName, TARVSHARE *share, TARVCOPYOPT *copyOpt)
{
    return tarv::OrOutOfMemory(-1, [&] {
        set::Change change(oldName, share, copyOpt, batch);
        return set::RunChange(change);
    });
}

}  // namespace tarv::share
