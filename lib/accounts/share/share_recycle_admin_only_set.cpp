/*
 * Switches the admin-only bit of a share's recycle bin by reading the record, changing its status
 * and storing it through TARVShareSet.
 */
#include <strings.h>

#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareRecycleAdminOnlySet(const char *szShare, int on)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szShare))
        return -1;
    // The user homes have no such switch.
    if (strcasecmp(szShare, "home") == 0)
        return 0;
    TARVSHARE *share = nullptr;
    if (TARVShareGet(szShare, &share) != 0) {
        TARVShareFree(share);
        return -1;
    }
    const int current = (share->status & TARV_SHARE_STATUS_RECYCLE_ADMIN) != 0 ? 1 : 0;
    int rc = 0;
    // A bit that already stands as asked is not stored, so no share change and none of its hooks
    // run.
    if (on != current) {
        if (on == 1)
            share->status |= TARV_SHARE_STATUS_RECYCLE_ADMIN;
        else
            share->status &= ~static_cast<uint32_t>(TARV_SHARE_STATUS_RECYCLE_ADMIN);
        rc = TARVShareSet(szShare, share, nullptr) == 0 ? 0 : -1;
    }
    TARVShareFree(share);
    return rc;
}
