#include "tarv/ebox.h"

// 255 selects nothing: callers take it as a failure.
int TARVEBox9705PinCmdGet(EBOX_HANDLE *, int reg)
{
    if (reg < 16 || reg > 30)
        return 255;
    return (reg - 16) << 10;
}
