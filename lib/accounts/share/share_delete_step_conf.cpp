#include "common/error_keep.h"
#include "share/share_delete_steps.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace tarv::share::deletion {

bool AnyDeleted(const Call &call)
{
    for (const Share &share : call.shares) {
        if (share.deleted)
            return true;
    }
    if (TLIBCErrGet() == 0)
        TLIBC_ERR_SET(TLIB_ERR_SHARE_NOT_FOUND);
    return false;
}

// smb.conf written from the database. When it cannot be, it still names every share of the
// call, and every entry says not done.
bool WriteConf(Call &call)
{
    if (TARVShareDBDump(call.db) == 0)
        return true;
    tarv::ErrorKeep keep;
    for (size_t i = 0; i < call.shares.size(); ++i)
        SetEntry(call, i, kNotDone);
    return false;
}

}  // namespace tarv::share::deletion
