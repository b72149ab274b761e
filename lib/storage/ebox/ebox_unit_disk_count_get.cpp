/*
 * Adds up MaxDiskGet over the chained hosts: four hosts of three disks give 12.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/ebox.h"

int TARVEBoxUnitDiskCountGet(EBOX_HANDLE *h)
{
    if (h == nullptr)
        return -1;
    int total = 0;
    for (EBOX_HANDLE *host = h->pChain; host != nullptr; host = host->pChain) {
        int count = host->ops.MaxDiskGet != nullptr ? host->ops.MaxDiskGet(host) : -1;
        if (count < 0) {
            TARV_LOG(LOG_ERR, "failed to get disk number of host %u",
                     static_cast<unsigned>(host->hostNo));
            // A partial sum would pass for a smaller unit, so one failing host fails the count.
            return -1;
        }
        total += count;
    }
    return total;
}
