#include "tarv/ebox.h"

int TARVEBoxUnitErrorProcessGet(EBOX_HANDLE *h, int *pFlag)
{
    if (h == nullptr || pFlag == nullptr)
        return 1;
    // One host in error handling puts the whole unit in it.
    for (EBOX_HANDLE *host = h->pChain; host != nullptr; host = host->pChain) {
        if (host->ops.ErrorProcessGet == nullptr)
            continue;
        int flag = 0;
        if (!host->ops.ErrorProcessGet(host, &flag))
            return 0;
        if (flag == 1) {
            *pFlag = 1;
            return 1;
        }
    }
    *pFlag = 0;
    return 1;
}
