/*
 * Writes an output word to the GPIO file with the select for pin 0 merged in; it takes no lock of
 * its own.
 */
#include "ebox_internal.h"

int TARVEBox3xxxWriteGPIO(EBOX_HANDLE *h, int value)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // Pin 0 selects the output word.
    const int select = h->ops.PinCmdGet != nullptr ? h->ops.PinCmdGet(h, 0) : TARVEBox3xxxPinCmdGet(h, 0);
    if (EBoxGPIOFileWrite(h, value | select) == 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return 0;
    }
    return 1;
}
