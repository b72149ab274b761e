/*
 * Gives the 9705 code its register access: a read-modify-write, the same under the host's lock,
 * and a locked read.
 */
#include "ebox_internal.h"

namespace tarv {

namespace {

// A register holds eight bits; above them lie the strobes and the select.
constexpr int kRegisterBits = 0xFF;

}  // namespace

// The caller must hold the lock, since both the read and the write are made without it. With 0x35
// in the register, clear 0x0C and set 0x08 write back 0x39.
int EBox9705RegisterChange(EBOX_HANDLE *h, int reg, int clear, int set)
{
    const int select = h->ops.PinCmdGet != nullptr ? h->ops.PinCmdGet(h, reg) : 255;
    int value = 0;
    if (select == 255 || TARVEBoxGPIOInfoGet(reg, h, &value, 0) == 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return 0;
    }
    value = ((value & kRegisterBits) & ~clear) | set;
    if (TARVEBoxGPIOInfoSet(0, h, select | value, 0) == 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return 0;
    }
    return 1;
}

// One hold of the lock spans the read and the write, so no other locked change can fall between
// them and be overwritten.
int EBox9705LockedChange(EBOX_HANDLE *h, int reg, int clear, int set)
{
    if (!EBoxLock(h)) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return 0;
    }
    const int rc = EBox9705RegisterChange(h, reg, clear, set);
    EBoxUnlock(h);
    return rc;
}

// This takes the lock for itself; code that already holds it reads through TARVEBoxGPIOInfoGet
// with lock 0.
int EBox9705RegisterRead(EBOX_HANDLE *h, int reg, int *pValue)
{
    if (TARVEBoxGPIOInfoGet(reg, h, pValue, 1) == 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return 0;
    }
    return 1;
}

}  // namespace tarv
