/*
 * Turns a share's recycle bin on or off, either alone or as part of a batch. Both entries share
 * one body, and a null batch means a change on its own. The name "home" goes to its own setter and
 * never reaches the share database code here.
 */
#include <strings.h>

#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareRecycleStatusSet(const char *szShare, int on)
{
    return tarv::share::ShareRecycleStatusSetIn(nullptr, szShare, on);
}

namespace tarv::share {

int ShareRecycleStatusSetIn(ChangeBatch *batch, const char *szShare, int on)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szShare))
        return -1;
    if (strcasecmp(szShare, "home") == 0)
        return ShareHomeRecycleBinSet(on);
    TARVSHARE *share = nullptr;
    if (ShareGetIn(batch, szShare, &share) != 0) {
        TARVShareFree(share);
        return -1;
    }
    // Only 1 switches the bin on; other values clear the bit.
    if (on == 1)
        share->status |= TARV_SHARE_STATUS_RECYCLE;
    else
        share->status &= ~static_cast<uint32_t>(TARV_SHARE_STATUS_RECYCLE);
    // Stored even when the switch already stood so: the hook scripts hear of it.
    const int rc = ShareSetIn(batch, szShare, share, nullptr) == 0 ? 0 : -1;
    TARVShareFree(share);
    return rc;
}

}  // namespace tarv::share
