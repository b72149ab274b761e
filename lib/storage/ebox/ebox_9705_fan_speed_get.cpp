/*
 * Reads the fan mode back from register 20; 1 is also the answer on an error, a failed fan or a
 * unit that is off.
 */
#include "ebox_internal.h"

int TARVEBox9705FanSpeedGet(EBOX_HANDLE *h)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 1;
    }
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: TLIBC_ERR_SET(TLIB_ERR_EXEC); return 1;
    case tarv::kEBoxGuardActive: return 6;
    case tarv::kEBoxGuardProceed: break;
    }
    if (TARVEBox9705IsPowerOn(h, nullptr) != 1 || TARVEBox9705WhichFanErr(h, nullptr) != 0)
        return 1;
    int reg = 0;
    if (tarv::EBox9705RegisterRead(h, 20, &reg) == 0)
        return 1;
    // This reverses the table in TARVEBox9705FanControl with one mode per setting, so a unit set
    // to mode 3 reads back as 4.
    static const int kSpeedOfMode[4] = {6, 5, 4, 1};
    return kSpeedOfMode[reg & 0x03];
}
