/*
 * Asks the first chained host for its switch mode. All failures here give -1, but only a null
 * handle sets the library error.
 */
#include "tarv/ebox.h"
#include "tarv/error.h"

int TARVEBoxUnitSwitchModeGet(EBOX_HANDLE *h)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    EBOX_HANDLE *first = h->pChain;
    if (first == nullptr || first->ops.SwitchModeGet == nullptr)
        return -1;
    return first->ops.SwitchModeGet(first);
}
