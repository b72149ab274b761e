/*
 * Adds up the disk limits of the hosts chained behind a unit handle, without the unit itself; an
 * empty chain gives 0.
 */
#include <syslog.h>

#include "tarv/ebox.h"

int TARVEBoxUnitDiskCountGet(EBOX_HANDLE *h)
{
    if (h == nullptr)
        return -1;
    int total = 0;
    for (EBOX_HANDLE *host = h->pChain; host != nullptr; host = host->pChain) {
        int count = host->ops.MaxDiskGet != nullptr ? host->ops.MaxDiskGet(host) : -1;
        // One host without an answer voids the total, because a partial sum would look valid.
        if (count < 0) {
            syslog(LOG_ERR, "%s:%d failed to get disk number of host %u", __FILE_NAME__, __LINE__,
                   static_cast<unsigned>(host->hostNo));
            return -1;
        }
        total += count;
    }
    return total;
}
