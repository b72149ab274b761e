#include <syslog.h>

#include "common/error_keep.h"
#include "common/log.h"
#include "share/share_delete_steps.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace {
int (*g_deleteRecord)(TARVSHAREDB *, const char *) = TARVShareDBDelete;
}

namespace tarv::share {

void SetShareDeleteRecordForTests(int (*deleteRecord)(TARVSHAREDB *db, const char *name))
{
    g_deleteRecord = deleteRecord != nullptr ? deleteRecord : TARVShareDBDelete;
}

}  // namespace tarv::share

namespace tarv::share::deletion {

// The share's record out of the database, kept as it was stored so that it can be stored
// again while smb.conf still names the share. A record that stays keeps its share served,
// and so its data.
bool DeleteRecord(Call &call, size_t i)
{
    Share &share = call.shares[i];
    const char *name = share.record->szName;
    {
        tarv::ErrorKeep keep;
        TARVSHARE *stored = nullptr;
        if (TARVShareDBGet(call.db, name, &stored) != 0) {
            TARVShareFree(stored);
            stored = nullptr;
        }
        share.stored.reset(stored);
    }
    if (g_deleteRecord(call.db, name) != 0 && TLIBCErrGet() != TLIB_ERR_NOT_FOUND) {
        const int code = TLIBCErrGet();
        TARV_LOG(LOG_WARNING, "Failed to delete the share: %s", name);
        share.skip = code != 0 ? code : TLIB_ERR_DB_DELETE;
        return false;
    }
    share.deleted = true;
    return SetEntry(call, i, 0);
}

void StoreAgain(Call &call, Share &share)
{
    if (share.stored && TARVShareDBSet(call.db, share.stored->szName, share.stored.get()) != 0)
        TARV_LOG(LOG_ERR, "Failed to store share %s again" TLIBC_ERR_FMT, share.stored->szName, TLIBC_ERR_ARGS);
}

}  // namespace tarv::share::deletion
