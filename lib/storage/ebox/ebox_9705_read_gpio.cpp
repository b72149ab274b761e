#include "ebox_internal.h"

int TARVEBox9705ReadGPIO(EBOX_HANDLE *h, int reg, int *pValue)
{
    if (h == nullptr || pValue == nullptr || reg == 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    const int select = TARVEBox9705PinCmdGet(h, reg);
    if (select == 255) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return 0;
    }
    // The read strobe (0x200) is active low: the register answers while it is down.
    int value = 0;
    const bool ok = EBoxGPIOFileWrite(h, select | 0x300) != 0 && EBoxGPIOFileWrite(h, select | 0x100) != 0 &&
                    tarv::EBoxGPIOFileRead(h, &value) != 0;
    // The strobe goes up again even after a failed read.
    const bool released = EBoxGPIOFileWrite(h, select | 0x300) != 0;
    if (!ok || !released) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return 0;
    }
    *pValue = value;
    return 1;
}
