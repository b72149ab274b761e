/*
 * Switches the disk light host by host along the chain, stopping with 0 at the first handler that
 * fails. Hosts without a handler are skipped.
 */
#include "tarv/ebox.h"
#include "tarv/error.h"

int TARVEBoxUnitLedDiskLight(EBOX_HANDLE *h, int on)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    for (EBOX_HANDLE *host = h->pChain; host != nullptr; host = host->pChain)
        if (host->ops.LedDiskLight != nullptr && !host->ops.LedDiskLight(host, on))
            return 0;
    return 1;
}
