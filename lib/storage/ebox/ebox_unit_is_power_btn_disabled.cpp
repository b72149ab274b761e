/*
 * Asks the first chained host. A null handle also sets the library error; a missing host or
 * handler just gives 0.
 */
#include "tarv/ebox.h"
#include "tarv/error.h"

int TARVEBoxUnitIsPowerBtnDisabled(EBOX_HANDLE *h)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    EBOX_HANDLE *first = h->pChain;
    if (first == nullptr || first->ops.IsPowerBtnDisabled == nullptr)
        return 0;
    return first->ops.IsPowerBtnDisabled(first);
}
