#include "ebox_internal.h"

int TARVEBox9705WriteGPIO(EBOX_HANDLE *h, int value)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // The write strobe (0x100) is active low: the register takes the value while it is down.
    const bool ok = EBoxGPIOFileWrite(h, value | 0x300) != 0 && EBoxGPIOFileWrite(h, value | 0x200) != 0;
    const bool released = EBoxGPIOFileWrite(h, value | 0x300) != 0;
    if (!ok || !released) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return 0;
    }
    return 1;
}
