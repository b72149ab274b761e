/*
 * Reads the power supply state through the first chained host. Null arguments are logged and give
 * -1; an empty chain gives -1 silently, which keeps it apart from a host without the handler.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/ebox.h"

int TARVEBoxUnitRedundantPowerStatGet(EBOX_HANDLE *h, int *pState)
{
    if (h == nullptr || pState == nullptr) {
        TARV_LOG(LOG_ERR, "Wrong parameter");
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
