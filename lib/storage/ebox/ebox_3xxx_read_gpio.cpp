/*
 * Reads one pin by writing its select command to the GPIO file and reading the answer back.
 */
#include "ebox_internal.h"

int TARVEBox3xxxReadGPIO(EBOX_HANDLE *h, int pin, int *pValue)
{
    if (h == nullptr || pValue == nullptr || pin == 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    const int select = h->ops.PinCmdGet != nullptr ? h->ops.PinCmdGet(h, pin) : TARVEBox3xxxPinCmdGet(h, pin);
    // Another select between these two steps would change which pin answers, so the lock has to
    // span both.
    if (EBoxGPIOFileWrite(h, select) == 0 || tarv::EBoxGPIOFileRead(h, pValue) == 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return 0;
    }
    return 1;
}
