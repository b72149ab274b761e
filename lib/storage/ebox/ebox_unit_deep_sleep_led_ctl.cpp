#include "tarv/ebox.h"
#include "tarv/error.h"

int TARVEBoxUnitDeepSleepLedCtl(EBOX_HANDLE *h, int on)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // Models without a deep-sleep LED have nothing to do.
    EBOX_HANDLE *first = h->pChain;
    if (first == nullptr || first->ops.DeepSleepLedCtl == nullptr)
        return 1;
    return first->ops.DeepSleepLedCtl(first, on);
}
