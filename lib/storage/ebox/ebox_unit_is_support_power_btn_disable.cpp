/*
 * Infers support from whether the first host has an IsPowerBtnDisabled handler, without calling
 * it; -1 means there is no host to judge by.
 */
#include "tarv/ebox.h"
#include "tarv/error.h"

int TARVEBoxUnitIsSupportPowerBtnDisable(EBOX_HANDLE *h)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    EBOX_HANDLE *first = h->pChain;
    if (first == nullptr)
        return -1;
    return first->ops.IsPowerBtnDisabled != nullptr ? 1 : 0;
}
