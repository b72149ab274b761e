// The chip families' host operations are not in this build yet. Each one refuses with
// its failure result and says so, so that no caller takes a unit's state from it. The
// chip-family code replaces this file.
#include <syslog.h>

#include "common/log.h"
#include "tarv/ebox.h"

// Expanded inside each function, so __func__ gives the name of the operation that was called; a
// helper function would log its own name.
#define EBOX_FAMILY_PENDING() \
    TARV_LOG(LOG_ERR, "%s is not available in this build", __func__)

// Refuses with 0, whereas the 9705 counterpart refuses with 255, so one test does not fit both
// families.
int TARVEBox3xxxPinCmdGet(EBOX_HANDLE *, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

// The output pointer is not written, so a caller must look at the 0 before using its variable.
int TARVEBox3xxxReadGPIO(EBOX_HANDLE *, int, int *)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

int TARVEBox3xxxWriteGPIO(EBOX_HANDLE *, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

// The status queries refuse with -1, unlike the control operations, which refuse with 0.
int TARVEBox3xxxIsPowerOn(EBOX_HANDLE *, const int *)
{
    EBOX_FAMILY_PENDING();
    return -1;
}

int TARVEBox3xxxWhichFanErr(EBOX_HANDLE *, const int *)
{
    EBOX_FAMILY_PENDING();
    return -1;
}

int TARVEBox3xxxWhichFanErrBasic(EBOX_HANDLE *, const int *)
{
    EBOX_FAMILY_PENDING();
    return -1;
}

// Refuses with 1, not with the 0 or -1 of its neighbours.
int TARVEBox3xxxFanSpeedGet(EBOX_HANDLE *)
{
    EBOX_FAMILY_PENDING();
    return 1;
}

// Gives the unknown-model constant, so the refusal shows only by comparing the result with it.
const char *TARVEBox3xxxUniqueGet(EBOX_HANDLE *)
{
    EBOX_FAMILY_PENDING();
    return EBOX_UNKNOWN_MODEL;
}

// No command goes to the unit; its power state stays as it was.
int TARVEBox3xxxPowerControl(EBOX_HANDLE *, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

int TARVEBox3xxxLedRaidReadyControl(EBOX_HANDLE *, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

int TARVEBox3xxxLedDiskStatusControl(EBOX_HANDLE *, int, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

int TARVEBox3xxxLedDiskStatusAllControl(EBOX_HANDLE *, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

int TARVEBox3xxxFanControl(EBOX_HANDLE *, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

// Returns -1 and leaves the state unwritten. TARVEBoxUnitRedundantPowerStatGet hands that -1 on
// when this function fills the slot, whereas an empty slot gives 0 there.
int TARVEBox3xxxRedundantPowerStatGet(EBOX_HANDLE *, int *)
{
    EBOX_FAMILY_PENDING();
    return -1;
}

// The handle is not touched, so nothing is held on return and a caller must not go on as if it
// were.
int TARVEBox3xxxWait(EBOX_HANDLE *)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

// Releases nothing, which matches the wait above, since that acquires nothing.
int TARVEBox3xxxSignal(EBOX_HANDLE *)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

// TARVEBoxUnitPsuBuzzerMute returns this 0 unchanged when the function fills the first host's
// slot.
int TARVEBox3xxxPsuBuzzerMute(EBOX_HANDLE *)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

int TARVEBox3826PowerBtnDisableSet(EBOX_HANDLE *, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

// -1 leaves the button state unknown, while the setter above refuses with 0.
int TARVEBox3826IsPowerBtnDisabled(EBOX_HANDLE *)
{
    EBOX_FAMILY_PENDING();
    return -1;
}

int TARVEBox3826SwitchModeGet(EBOX_HANDLE *)
{
    EBOX_FAMILY_PENDING();
    return -1;
}

// 255 is the refusal here; 0 is the one for the 3xxx family.
int TARVEBox9705PinCmdGet(EBOX_HANDLE *, int)
{
    EBOX_FAMILY_PENDING();
    return 255;
}

// As with the 3xxx read, 0 comes back and the output variable keeps its old content.
int TARVEBox9705ReadGPIO(EBOX_HANDLE *, int, int *)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

int TARVEBox9705WriteGPIO(EBOX_HANDLE *, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

int TARVEBox9705IsPowerOn(EBOX_HANDLE *, const int *)
{
    EBOX_FAMILY_PENDING();
    return -1;
}

int TARVEBox9705WhichFanErr(EBOX_HANDLE *, const int *)
{
    EBOX_FAMILY_PENDING();
    return -1;
}

// The refusal is 1, the same as for the 3xxx fan speed.
int TARVEBox9705FanSpeedGet(EBOX_HANDLE *)
{
    EBOX_FAMILY_PENDING();
    return 1;
}

const char *TARVEBox9705UniqueGet(EBOX_HANDLE *)
{
    EBOX_FAMILY_PENDING();
    return EBOX_UNKNOWN_MODEL;
}

int TARVEBox9705PowerControl(EBOX_HANDLE *, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

int TARVEBox9705LedRaidReadyControl(EBOX_HANDLE *, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

int TARVEBox9705LedDiskStatusControl(EBOX_HANDLE *, int, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

int TARVEBox9705LedDiskStatusAllControl(EBOX_HANDLE *, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

int TARVEBox9705FanControl(EBOX_HANDLE *, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

// Also -1 with the state unwritten.
int TARVEBox9705RedundantPowerStatGet(EBOX_HANDLE *, int *)
{
    EBOX_FAMILY_PENDING();
    return -1;
}

int TARVEBox9705PsuBuzzerMute(EBOX_HANDLE *)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

int TARVEBox9705PowerBtnDisableSet(EBOX_HANDLE *, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

int TARVEBox9705IsPowerBtnDisabled(EBOX_HANDLE *)
{
    EBOX_FAMILY_PENDING();
    return -1;
}

int TARVEBox9705SwitchModeGet(EBOX_HANDLE *)
{
    EBOX_FAMILY_PENDING();
    return -1;
}

// This operation and the disk light below have no 3xxx counterpart here; both refuse with 0.
int TARVEBox9705DeepSleepLedCtl(EBOX_HANDLE *, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}

int TARVEBox9705LedDiskLight(EBOX_HANDLE *, int)
{
    EBOX_FAMILY_PENDING();
    return 0;
}
