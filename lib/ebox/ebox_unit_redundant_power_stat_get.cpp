/*
 * Asks the first host behind the unit handle for the power state. The 0 for an empty slot leaves
 * *pState unwritten, so callers should set it beforehand.
 */
#include <syslog.h>

#include "tarv/ebox.h"

int TARVEBoxUnitRedundantPowerStatGet(EBOX_HANDLE *h, int *pState)
{
    if (h == nullptr || pState == nullptr) {
        syslog(LOG_ERR, "%s:%d Wrong parameter", __FILE_NAME__, __LINE__);
        return -1;
    }
    EBOX_HANDLE *first = h->pChain;
    if (first == nullptr)
        return -1;
    // A model with one power supply has none flagged.
    if (first->ops.RedundantPowerStatGet == nullptr)
        return 0;
    return first->ops.RedundantPowerStatGet(first, pState);
}
