/*
 * Passes the state to the chained hosts that have a handler. The last handler called decides the
 * result, which is 0 if there was none.
 */
#include "tarv/ebox.h"

int TARVEBoxUnitLedDiskStatusAllControl(EBOX_HANDLE *h, int state)
{
    if (h == nullptr)
        return 0;
    int result = 0;
    for (EBOX_HANDLE *host = h->pChain; host != nullptr; host = host->pChain)
        if (host->ops.LedDiskStatusAllControl != nullptr)
            result = host->ops.LedDiskStatusAllControl(host, state);
    return result;
}
