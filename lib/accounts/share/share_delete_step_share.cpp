#include <syslog.h>

#include <string>

#include "common/log.h"
#include "share/share_delete_steps.h"
#include "share/share_steps.h"
#include "tarv/share.h"

namespace tarv::share::deletion {

// One share of the call under the exclusive lock: what points at it released, its data
// parked, its record deleted. A share whose step fails keeps its entry's code and what it
// had; only a failure that ends the call gives false.
bool DeleteShare(Call &call, size_t i)
{
    if (Entry(call, i) != kNotDone)
        return true;
    Share &share = call.shares[i];
    StepList steps;
    steps.Add("release mounts", [&] { return ReleaseMounts(call, share); });
    steps.Add("release indexes", [&] {
        ReleaseIndexes(call, i);
        return true;
    });
    if (share.record->status & TARV_SHARE_STATUS_ENCRYPTED)
        steps.Add("remove encryption", [&] { return RemoveEncryption(share); });
    if (call.cleanData)
        steps.Add("park data", [&] { return ParkData(share); }, [&] { MoveBack(share); });
    else
        steps.Add("leave data", [&] {
            LeaveData(share);
            return true;
        });
    steps.Add("delete record", [&] { return DeleteRecord(call, i); });
    steps.Add("clean side settings", [&] {
        CleanSideSettings(call, share);
        return true;
    });
    const std::string change = std::string("share delete of ") + share.record->szName;
    if (steps.Run(change.c_str()))
        return true;
    return share.skip.has_value() && SetEntry(call, i, *share.skip);
}

// A deleted share back in the database with its data at its path: smb.conf still names it.
void KeepShare(Call &call, size_t i)
{
    Share &share = call.shares[i];
    if (!share.deleted)
        return;
    TARV_LOG(LOG_ERR, "Share %s is kept: smb.conf could not be written", share.record->szName);
    StoreAgain(call, share);
    MoveBack(share);
    share.deleted = false;
}

}  // namespace tarv::share::deletion
