#include <syslog.h>

#include <cstddef>

#include "common/log.h"
#include "share/share_delete_steps.h"
#include "share/share_internal.h"
#include "share/share_steps.h"
#include "tarv/error.h"
#include "tarv/mresult.h"
#include "tarv/share.h"

namespace tarv::share::deletion {

Call::Call(const char *const *names, size_t count, bool cleanData, TLIBMRESULT *result)
    : names(names), cleanData(cleanData), result(result), shares(count)
{
}

Call::~Call() { Unlock(*this); }

int Entry(const Call &call, size_t i) { return call.result->coreError[i]; }

bool SetEntry(Call &call, size_t i, int code)
{
    if (TLIBCMResultSetCoreError(call.result, static_cast<unsigned>(i), code) != 0) {
        TARV_LOG(LOG_DEBUG, "TLIBCMResultSetCoreError fail");
        return false;
    }
    return true;
}

namespace {

// The records are read under the shared share lock, the scripts run without it, and the
// shares go under the exclusive lock. A failure takes back every share the call deleted,
// since smb.conf still names it; once smb.conf is written the parked data goes.
int Delete(Call &call)
{
    StepList steps;
    steps.Add("read records", [&] { return ReadRecords(call); });
    steps.Add("start hooks", [&] { return StartHooks(call); });
    steps.Add("read copy destinations", [&] { return ReadDestinations(call); });
    steps.Add("lock shares", [&] { return Lock(call); }, [&] { Unlock(call); });
    // One step for all shares, so that a failure takes them back in the order they were
    // deleted, as the log has always listed them.
    const auto keepAll = [&call] {
        for (size_t i = 0; i < call.shares.size(); ++i)
            KeepShare(call, i);
    };
    steps.Add(
        "delete shares",
        [&call, keepAll] {
            for (size_t i = 0; i < call.shares.size(); ++i) {
                if (!DeleteShare(call, i)) {
                    keepAll();
                    return false;
                }
            }
            return true;
        },
        keepAll);
    steps.Add("find a deleted share", [&] { return AnyDeleted(call); });
    steps.Add("reset copy destinations", [&] { return ResetDestinations(call); });
    steps.Add("write smb.conf", [&] { return WriteConf(call); });
    steps.Keep();
    steps.Add("unlock shares", [&] { Unlock(call); return true; });
    steps.Add("remove parked data", [&] { RemoveParked(call); return true; });
    if (!steps.Run("share delete") || TLIBCMResultPluginSuccess(call.result) != 1)
        return -1;
    for (size_t i = 0; i < call.shares.size(); ++i) {
        if (Entry(call, i) == 0)
            return 0;
    }
    return -1;
}

}  // namespace
}  // namespace tarv::share::deletion

int TARVShareDelete(const char *const *szNames, int count, int cleanData, TLIBMRESULT **ppResult)
{
    using namespace tarv::share::deletion;
    if (szNames == nullptr || count < 0 || ppResult == nullptr || *ppResult == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (count == 0)
        return 0;
    *ppResult = TLIBCMResultInit(*ppResult, static_cast<unsigned>(count), kNotDone);
    if (*ppResult == nullptr)
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        Call call(szNames, static_cast<size_t>(count), cleanData == 1, *ppResult);
        const int rc = Delete(call);
        // The scripts run without the share lock, also after an early exit.
        Unlock(call);
        call.hooks.Finish(rc);
        return rc;
    });
}
