/*
 * Passes the setting to the first chained host and returns its answer. A missing host or handler
 * gives 0, and only a null handle sets the library error.
 */
#include "tarv/ebox.h"
#include "tarv/error.h"

int TARVEBoxUnitPowerBtnDisableSet(EBOX_HANDLE *h, int disable)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    EBOX_HANDLE *first = h->pChain;
    if (first == nullptr || first->ops.PowerBtnDisableSet == nullptr)
        return 0;
    return first->ops.PowerBtnDisableSet(first, disable);
}
