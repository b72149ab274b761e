#include "tarv/ebox.h"

int TARVEBoxUnitLedDiskStatusControl(EBOX_HANDLE *h, int state, int disk)
{
    if (h == nullptr || disk < 0)
        return 0;
    // The unit's disks are numbered across its hosts in chain order.
    for (EBOX_HANDLE *host = h->pChain; host != nullptr; host = host->pChain) {
        int count = TARVEBoxMaxDiskGet(host);
        if (count < 0)
            return 0;  // the later hosts' disks cannot be placed
        if (disk < count) {
            if (host->ops.LedDiskStatusControl == nullptr)
                return 0;
            return host->ops.LedDiskStatusControl(host, state, disk);
        }
        disk -= count;
    }
    return 0;
}
