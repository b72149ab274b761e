#include <syslog.h>

#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "share/share_delete_steps.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace tarv::share::deletion {

namespace {

// The record that names a share the database does not hold, so that the hook scripts
// still hear of it: the given name, every other string empty (the block's last byte).
TARVSHARE *Placeholder(const char *name)
{
    const size_t len = strlen(name);
    const size_t total = sizeof(TARVSHARE) + len + 2;
    auto *share = static_cast<TARVSHARE *>(calloc(1, total));
    if (share == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    char *end = reinterpret_cast<char *>(share) + total - 1;
    char *text = end - len - 1;
    memcpy(text, name, len + 1);
    share->szName = text;
    share->szComment = share->szPath = share->szDenyList = share->szRWList = share->szROList = end;
    share->cbAlloc = share->cbUsed = static_cast<int32_t>(total);
    return share;
}

}  // namespace

// The records, under the shared share lock; a name not found gets a placeholder. False
// when none was found.
bool ReadRecords(Call &call)
{
    ReaderScope scope;
    if (OpenForReading(&scope, __FILE_NAME__, __LINE__, __LINE__) != 0)
        return false;
    int found = 0;
    for (size_t i = 0; i < call.shares.size(); ++i) {
        const char *name = call.names[i];
        if (name == nullptr || name[0] == '\0') {
            if (!SetEntry(call, i, TLIB_ERR_BAD_PARAMETER))
                return false;
            continue;
        }
        TARVSHARE *share = nullptr;
        if (TARVShareDBGet(scope.db, name, &share) != 0) {
            TARVShareFree(share);
            TARV_LOG(LOG_ERR, "Fail to get share info");
            if (!SetEntry(call, i, TLIBCErrGet()))
                return false;
            share = Placeholder(name);
            if (share == nullptr)
                return false;
        } else {
            ++found;
        }
        call.shares[i].record.reset(share);
    }
    // A lock that cannot be let go goes with its file all the same: the failure is set
    // (0x0500) and the delete goes on.
    CloseForReading(&scope, __FILE_NAME__, __LINE__);
    return found > 0;
}

}  // namespace tarv::share::deletion
