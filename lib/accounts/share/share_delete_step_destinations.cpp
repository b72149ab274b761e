#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "share/share_delete_steps.h"
#include "tarv/conf.h"
#include "tarv/mresult.h"
#include "tarv/usbcopy.h"

namespace tarv::share::deletion {

// The copy-button destinations, read before the exclusive lock: reading one may store
// its default, which reads the shares.
bool ReadDestinations(Call &call)
{
    call.supportNfs = TLIBCConfDefaultIsYes("supportNFS") == 1;
    for (CopyDestination &dest : call.destinations) {
        if (TLIBCConfDefaultIsYes(dest.setting) != 1)
            continue;
        if (USBCopyGetDestFolder(dest.type, dest.folder, static_cast<int>(sizeof dest.folder)) != 0) {
            TARV_LOG(LOG_ERR, "Failed to get %s destination folder", dest.label);
            return false;
        }
        dest.on = true;
    }
    return true;
}

// Which destination names the share (its undo is that the share is not deleted).
void NoteDestinations(Call &call, size_t i)
{
    for (CopyDestination &dest : call.destinations) {
        if (dest.on && strcmp(call.shares[i].record->szName, dest.folder) == 0)
            dest.named = static_cast<int>(i);
    }
}

// A destination that was a deleted share follows it.
bool ResetDestinations(Call &call)
{
    for (const CopyDestination &dest : call.destinations) {
        if (dest.named < 0 || !call.shares[static_cast<size_t>(dest.named)].deleted)
            continue;
        const char *name = call.shares[static_cast<size_t>(dest.named)].record->szName;
        if (USBCopyResetShareFolder(dest.type, dest.folder, name) <= 0) {
            TARV_LOG(LOG_ERR, "Failed to reset share folder: %s", dest.folder);
            if (TLIBCMResultSetPluginError(call.result) != 0) {
                TARV_LOG(LOG_ERR, "TLIBCMResultSetPluginError fail");
                return false;
            }
        }
    }
    return true;
}

}  // namespace tarv::share::deletion
