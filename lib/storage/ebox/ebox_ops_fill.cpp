/*
 * Fills the tables of function slots through which hosts and units are operated. A host's table
 * depends on its chip family, its model group and whether it heads its unit; a unit's table is the
 * same for every model. An empty slot stands for an operation the host does not have, so a slot
 * needs a test before the call. Unit functions such as TARVEBoxUnitFanControl go on to the chained
 * hosts' slots, so what is set for a host also decides what its unit can do.
 */
#include <cstring>

#include "ebox_internal.h"

namespace tarv {

namespace {

// What both families' head hosts share: the host key readers, the model's counts and
// the GPIO semaphore.
void SharedHostOpsFill(EBOX_OPS *ops)
{
    ops->VendorIdGet = TARVEBoxHostInfoVendorIdGet;
    ops->DeviceIdGet = TARVEBoxHostInfoDeviceIdGet;
    ops->DeviceListGet = TARVEBoxHostInfoDeviceListGet;
    ops->ErrorProcessGet = TARVEBoxHostInfoErrorProcessGet;
    ops->DeviceListExist = TARVEBoxHostInfoDeviceListExist;
    // This goes through EBoxHostModelGet, which calls ErrorProcessGet and UniqueGet of the same
    // table; without UniqueGet it returns -1.
    ops->MaxDiskGet = TARVEBoxMaxDiskGet;
    ops->FanCountGet = TARVEBoxFanCountGet;
    // The 3xxx semaphore functions serve the 9705 family as well, so a change to them affects
    // both.
    ops->Wait = TARVEBox3xxxWait;
    ops->Signal = TARVEBox3xxxSignal;
}

void Head3xxxFill(EBOX_OPS *ops, int group)
{
    ops->PinCmdGet = TARVEBox3xxxPinCmdGet;
    ops->ReadGPIO = TARVEBox3xxxReadGPIO;
    ops->WriteGPIO = TARVEBox3xxxWriteGPIO;
    ops->IsPowerOn = TARVEBox3xxxIsPowerOn;
    // In the model table groups 1 and 2 have four and two fans; groups 3 and 4 have one and take
    // the basic test.
    ops->WhichFanErr = group == 1 || group == 2 ? TARVEBox3xxxWhichFanErr : TARVEBox3xxxWhichFanErrBasic;
    ops->FanSpeedGet = TARVEBox3xxxFanSpeedGet;
    ops->UniqueGet = TARVEBox3xxxUniqueGet;
    ops->PowerControl = TARVEBox3xxxPowerControl;
    ops->LedRaidReadyControl = TARVEBox3xxxLedRaidReadyControl;
    ops->LedDiskStatusControl = TARVEBox3xxxLedDiskStatusControl;
    ops->LedDiskStatusAllControl = TARVEBox3xxxLedDiskStatusAllControl;
    ops->FanControl = TARVEBox3xxxFanControl;
    SharedHostOpsFill(ops);
    if (group == 1) {
        ops->RedundantPowerStatGet = TARVEBox3xxxRedundantPowerStatGet;
        ops->PsuBuzzerMute = TARVEBox3xxxPsuBuzzerMute;
    }
    // Group 4, also the default for unknown models, gets neither these slots nor the
    // redundant-power ones above.
    if (group == 2 || group == 3) {
        ops->PowerBtnDisableSet = TARVEBox3826PowerBtnDisableSet;
        ops->IsPowerBtnDisabled = TARVEBox3826IsPowerBtnDisabled;
        ops->SwitchModeGet = TARVEBox3826SwitchModeGet;
    }
}

void Head9705Fill(EBOX_OPS *ops, int group)
{
    ops->PinCmdGet = TARVEBox9705PinCmdGet;
    ops->ReadGPIO = TARVEBox9705ReadGPIO;
    ops->WriteGPIO = TARVEBox9705WriteGPIO;
    ops->IsPowerOn = TARVEBox9705IsPowerOn;
    ops->WhichFanErr = TARVEBox9705WhichFanErr;
    ops->FanSpeedGet = TARVEBox9705FanSpeedGet;
    ops->UniqueGet = TARVEBox9705UniqueGet;
    ops->PowerControl = TARVEBox9705PowerControl;
    ops->LedRaidReadyControl = TARVEBox9705LedRaidReadyControl;
    ops->LedDiskStatusControl = TARVEBox9705LedDiskStatusControl;
    ops->LedDiskStatusAllControl = TARVEBox9705LedDiskStatusAllControl;
    ops->FanControl = TARVEBox9705FanControl;
    SharedHostOpsFill(ops);
    // Group 6, the default of this family, keeps these two slots empty.
    if (group == 5) {
        ops->RedundantPowerStatGet = TARVEBox9705RedundantPowerStatGet;
        ops->PsuBuzzerMute = TARVEBox9705PsuBuzzerMute;
    }
    ops->PowerBtnDisableSet = TARVEBox9705PowerBtnDisableSet;
    ops->IsPowerBtnDisabled = TARVEBox9705IsPowerBtnDisabled;
    ops->SwitchModeGet = TARVEBox9705SwitchModeGet;
    ops->DeepSleepLedCtl = TARVEBox9705DeepSleepLedCtl;
    ops->LedDiskLight = TARVEBox9705LedDiskLight;
}

}  // namespace

void EBoxHostOpsFill(EBOX_OPS *ops, EBoxFamily family, int group, bool head)
{
    // The early returns below rely on slots that were not set being NULL.
    memset(ops, 0, sizeof(*ops));
    // With no family the table stays empty, and EBoxHostInfoVendorIdFill then turns the host down.
    if (family == kEBoxFamilyNone)
        return;
    // The head's table is built aside, so that a member can take part of it with the same choices
    // by group.
    EBOX_OPS full;
    memset(&full, 0, sizeof(full));
    if (family == kEBoxFamily3xxx)
        Head3xxxFill(&full, group);
    else
        Head9705Fill(&full, group);
    if (head) {
        *ops = full;
        return;
    }
    // Member hosts of the multi-host models drive their own disks' LEDs and report
    // their state; the rest of the unit is the head host's.
    if (group != 1 && group != 5)
        return;
    ops->PinCmdGet = full.PinCmdGet;
    ops->ReadGPIO = full.ReadGPIO;
    ops->WriteGPIO = full.WriteGPIO;
    ops->IsPowerOn = full.IsPowerOn;
    // UniqueGet must stay along with MaxDiskGet: without it the member's count is -1, and that
    // makes TARVEBoxUnitDiskCountGet fail for the whole unit.
    ops->UniqueGet = full.UniqueGet;
    ops->LedDiskStatusControl = full.LedDiskStatusControl;
    ops->LedDiskStatusAllControl = full.LedDiskStatusAllControl;
    ops->VendorIdGet = full.VendorIdGet;
    ops->DeviceIdGet = full.DeviceIdGet;
    // TARVEBoxUnitDiskPathGet fails for the whole unit when one chained host lacks this slot.
    ops->DeviceListGet = full.DeviceListGet;
    ops->ErrorProcessGet = full.ErrorProcessGet;
    ops->DeviceListExist = full.DeviceListExist;
    ops->MaxDiskGet = full.MaxDiskGet;
    ops->Wait = full.Wait;
    ops->Signal = full.Signal;
    if (group == 5)
        ops->LedDiskLight = full.LedDiskLight;
}

// These slots are set whatever the model, so a filled one does not prove support. When the first
// host lacks the operation, TARVEBoxUnitFanControl returns 0 but TARVEBoxUnitDeepSleepLedCtl
// returns 1.
void EBoxUnitOpsFill(EBOX_OPS *ops)
{
    memset(ops, 0, sizeof(*ops));
    ops->PinCmdGet = TARVEBoxUnitPinCmdGet;
    ops->ReadGPIO = TARVEBoxUnitReadGPIO;
    ops->WriteGPIO = TARVEBoxUnitWriteGPIO;
    ops->IsPowerOn = TARVEBoxUnitIsPowerOn;
    ops->WhichFanErr = TARVEBoxUnitWhichFanErr;
    ops->FanSpeedGet = TARVEBoxUnitFanSpeedGet;
    ops->UniqueGet = TARVEBoxUnitUniqueGet;
    ops->PowerControl = TARVEBoxUnitPowerControl;
    ops->LedRaidReadyControl = TARVEBoxUnitLedRaidReadyControl;
    ops->LedDiskStatusControl = TARVEBoxUnitLedDiskStatusControl;
    ops->LedDiskStatusAllControl = TARVEBoxUnitLedDiskStatusAllControl;
    ops->FanControl = TARVEBoxUnitFanControl;
    // The vendor and device id readers use the unit handle's own szInfoPath and do not walk the
    // chain.
    ops->VendorIdGet = TARVEBoxHostInfoVendorIdGet;
    ops->DeviceIdGet = TARVEBoxHostInfoDeviceIdGet;
    ops->RedundantPowerStatGet = TARVEBoxUnitRedundantPowerStatGet;
    ops->DeviceListGet = TARVEBoxUnitDiskPathGet;
    ops->ErrorProcessGet = TARVEBoxUnitErrorProcessGet;
    ops->DeviceListExist = TARVEBoxHostInfoDeviceListExist;
    ops->MaxDiskGet = TARVEBoxUnitDiskCountGet;
    ops->FanCountGet = TARVEBoxUnitFanCountGet;
    ops->Wait = TARVEBoxUnitWait;
    ops->Signal = TARVEBoxUnitSignal;
    ops->PsuBuzzerMute = TARVEBoxUnitPsuBuzzerMute;
    ops->PowerBtnDisableSet = TARVEBoxUnitPowerBtnDisableSet;
    ops->IsPowerBtnDisabled = TARVEBoxUnitIsPowerBtnDisabled;
    ops->IsSupportPowerBtnDisable = TARVEBoxUnitIsSupportPowerBtnDisable;
    ops->SwitchModeGet = TARVEBoxUnitSwitchModeGet;
    ops->DeepSleepLedCtl = TARVEBoxUnitDeepSleepLedCtl;
    ops->LedDiskLight = TARVEBoxUnitLedDiskLight;
}

}  // namespace tarv
