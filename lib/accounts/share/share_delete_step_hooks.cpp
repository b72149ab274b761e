/*
 * Fills the hook with pointers into the call, not copies, and starts the scripts, so the records
 * must have been read before.
 */
#include <syslog.h>

#include "common/log.h"
#include "share/share_delete_steps.h"
#include "tarv/mresult.h"
#include "tarv/share.h"

namespace tarv::share::deletion {

// The "share_delete" scripts run before the deletion, with every share of the call.
bool StartHooks(Call &call)
{
    TARVSHAREDELPLUGIN *hook = call.hooks.Make();
    if (hook == nullptr)
        return false;
    // A null record is pushed too, so that index i means the same share in ppShares and pErrors.
    for (const Share &share : call.shares)
        call.hookShares.push_back(share.record.get());
    hook->pErrors = TLIBCMResultCoreErrorsGet(call.result);
    if (hook->pErrors == nullptr) {
        TARV_LOG(LOG_ERR, "TLIBCMResultCoreErrorsGet fail");
        return false;
    }
    hook->nShares = static_cast<int32_t>(call.shares.size());
    // Taken after the last push_back, since growth would move the array.
    hook->ppShares = call.hookShares.data();
    hook->blCleanData = call.cleanData ? 1 : 0;
    return call.hooks.Start("share_delete");
}

}  // namespace tarv::share::deletion
