/*
 * Checks how SCSI hosts become expansion units. A test writes host directories into the fixture
 * tree, and the library reads them back as host handles, as unit handles with a chain of hosts,
 * and as the linked list of units from TARVEBoxHostInfoEnum. The board stub must answer 1 before a
 * host counts, so the fixture class mounts the tree and installs the board ahead of the test body.
 * Further tests need neither: they build EBOX_HOST_INFO or EBOX_HANDLE values by hand for the disk
 * names, the power state and the semaphore, or read the model table directly.
 */
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/sem.h>

#include <string>
#include <vector>

#include "ebox/ebox_internal.h"
#include "ebox_fixture.h"
#include "tarv/error.h"

using namespace eboxtest;
using Strings = std::vector<std::string>;

namespace {

// Gives a test its own tree, board and log. The unit list is a member so that TearDown frees it
// even when an ASSERT leaves the test body early.
class EBoxHosts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new tmpfs goes on top of "/sys/class", so hosts written by an earlier test in the same
        // process are hidden and host numbers can be used again. The process needs the right to
        // mount; otherwise the call throws and the test fails here.
        MountScsiHostTree();
        InstallBoard(1);
        tarvtest::SyslogClear();
    }
    void TearDown() override
    {
        // Runs with a null list too, for tests that enumerate nothing or set list_ back after
        // freeing it themselves.
        TARVEBoxHostInfoFree(list_);
        TARVPlatformSet(nullptr);
    }
    // Owned by the fixture once TARVEBoxHostInfoEnum has filled it. A test that enumerates twice
    // has to free the first list and clear this pointer in between.
    EBOX_HOST_INFO *list_ = nullptr;
};

// The order of the steps matters: a yes from the board is remembered by the process and cannot be
// taken back, so the refusals have to be tried before the first reply of 1. For the same reason
// this test has to run before others that get a yes in the same process.
TEST_F(EBoxHosts, BoardWithoutSupportIsAskedAgainAndHidesEveryHost)
{
    HostInfo head;
    head.devices = "/dev/sdga,/dev/sdgb,/dev/sdgc";
    AddHost(3, head);
    // Support means a reply of exactly 1: the value 3 is not zero and still counts as no.
    for (int reply : {3, 0}) {
        InstallBoard(reply);
        EXPECT_EQ(TARVEBoxIsSupport(), 0);
        EXPECT_EQ(TARVEBoxIsSupport(), 0);
        EXPECT_EQ(EBoxHostIsPM(HostDir(3).c_str()), 0);
        EXPECT_EQ(TARVEBoxHostInfoEnum(&list_), 0);
        EXPECT_EQ(list_, nullptr);
        char name[32];
        EXPECT_EQ(TARVEBoxDiskUnitNameGet("/dev/sdga", name, sizeof(name)), -1);
        // Five calls above depend on the answer, and InstallBoard set the counter to zero at the
        // top of the pass. At least four requests show that a no is not remembered but asked for
        // again.
        EXPECT_GE(TheBoard().asked, 4) << reply;
    }
    InstallBoard(1);
    // Set after InstallBoard, which resets the whole Board and would clear the flag. The ioctl
    // then returns -1 with EIO, and that reads as no support.
    TheBoard().fail = true;
    EXPECT_EQ(TARVEBoxIsSupport(), 0);
    TARVPlatformSet(nullptr);  // no board driver at all
    EXPECT_EQ(TARVEBoxIsSupport(), 0);

    // A yes is kept for the life of the process.
    InstallBoard(1);
    EXPECT_EQ(TARVEBoxIsSupport(), 1);
    EXPECT_EQ(TARVEBoxIsSupport(), 1);
    // InstallBoard restarted the counter, so 1 means the first call asked the board and the second
    // used the remembered yes.
    EXPECT_EQ(TheBoard().asked, 1);
    EXPECT_EQ(EBoxHostIsPM(HostDir(3).c_str()), 1);
    EXPECT_EQ(EBoxHostIsPMByNum(3), 1);
}

// Three ways of not being an expansion host: host 1 has the information file but an empty device
// list, host 2 has a directory without that file, and host 4 has no directory. Host 3 differs from
// host 1 by a single disk, and that alone turns the answer to 1.
TEST_F(EBoxHosts, OnlyHostsWithDisksAreExpansionHosts)
{
    HostInfo h;
    h.devices = "";
    AddHost(1, h);
    AddPlainHost(2);
    h.devices = "/dev/sdga";
    AddHost(3, h);
    EXPECT_EQ(EBoxHostIsPMByNum(1), 0);
    EXPECT_EQ(EBoxHostIsPMByNum(2), 0);
    EXPECT_EQ(EBoxHostIsPMByNum(3), 1);
    EXPECT_EQ(EBoxHostIsPMByNum(4), 0);
    EXPECT_EQ(EBoxHostIsPM(nullptr), 0);
}

// The operations have different signatures, so their addresses are turned into plain pointers to
// fit one table. Slots() does the same to the pointers of a real handle, which makes the two
// comparable.
#define F(fn) reinterpret_cast<const void *>(&(fn))
const void *const N = nullptr;

// Which implementation fills each slot: head hosts of groups 1 to 6, member hosts of
// groups 1 and 5, and unit handles.
struct SlotRow {
    // Tells the reader which slot a row is for; the comparison goes by the position of the row and
    // does not read this number.
    int slot;
    const void *g1, *g2, *g3, *g4, *g5, *g6, *m1, *m5, *unit;
};
// Rows must stay in slot order, one for each of the EBOX_OPS_COUNT slots, because the test pairs
// row s with pointer s of the handle. N marks a slot that has to be NULL. Slots 21 and 22 hold the
// 3xxx functions in the 9705 columns too. In the unit column, slots 13, 14 and 18 keep the host
// functions, while 16 and 19 have unit versions that cover the whole chain.
const SlotRow kSlotTable[] = {
    {0, F(TARVEBox3xxxPinCmdGet), F(TARVEBox3xxxPinCmdGet), F(TARVEBox3xxxPinCmdGet), F(TARVEBox3xxxPinCmdGet),
     F(TARVEBox9705PinCmdGet), F(TARVEBox9705PinCmdGet), F(TARVEBox3xxxPinCmdGet), F(TARVEBox9705PinCmdGet),
     F(TARVEBoxUnitPinCmdGet)},
    {1, N, N, N, N, N, N, N, N, N},
    {2, F(TARVEBox3xxxReadGPIO), F(TARVEBox3xxxReadGPIO), F(TARVEBox3xxxReadGPIO), F(TARVEBox3xxxReadGPIO),
     F(TARVEBox9705ReadGPIO), F(TARVEBox9705ReadGPIO), F(TARVEBox3xxxReadGPIO), F(TARVEBox9705ReadGPIO),
     F(TARVEBoxUnitReadGPIO)},
    {3, F(TARVEBox3xxxWriteGPIO), F(TARVEBox3xxxWriteGPIO), F(TARVEBox3xxxWriteGPIO), F(TARVEBox3xxxWriteGPIO),
     F(TARVEBox9705WriteGPIO), F(TARVEBox9705WriteGPIO), F(TARVEBox3xxxWriteGPIO), F(TARVEBox9705WriteGPIO),
     F(TARVEBoxUnitWriteGPIO)},
    {4, F(TARVEBox3xxxIsPowerOn), F(TARVEBox3xxxIsPowerOn), F(TARVEBox3xxxIsPowerOn), F(TARVEBox3xxxIsPowerOn),
     F(TARVEBox9705IsPowerOn), F(TARVEBox9705IsPowerOn), F(TARVEBox3xxxIsPowerOn), F(TARVEBox9705IsPowerOn),
     F(TARVEBoxUnitIsPowerOn)},
    {5, F(TARVEBox3xxxWhichFanErr), F(TARVEBox3xxxWhichFanErr), F(TARVEBox3xxxWhichFanErrBasic),
     F(TARVEBox3xxxWhichFanErrBasic), F(TARVEBox9705WhichFanErr), F(TARVEBox9705WhichFanErr), N, N,
     F(TARVEBoxUnitWhichFanErr)},
    {6, F(TARVEBox3xxxFanSpeedGet), F(TARVEBox3xxxFanSpeedGet), F(TARVEBox3xxxFanSpeedGet),
     F(TARVEBox3xxxFanSpeedGet), F(TARVEBox9705FanSpeedGet), F(TARVEBox9705FanSpeedGet), N, N,
     F(TARVEBoxUnitFanSpeedGet)},
    {7, F(TARVEBox3xxxUniqueGet), F(TARVEBox3xxxUniqueGet), F(TARVEBox3xxxUniqueGet), F(TARVEBox3xxxUniqueGet),
     F(TARVEBox9705UniqueGet), F(TARVEBox9705UniqueGet), F(TARVEBox3xxxUniqueGet), F(TARVEBox9705UniqueGet),
     F(TARVEBoxUnitUniqueGet)},
    {8, F(TARVEBox3xxxPowerControl), F(TARVEBox3xxxPowerControl), F(TARVEBox3xxxPowerControl),
     F(TARVEBox3xxxPowerControl), F(TARVEBox9705PowerControl), F(TARVEBox9705PowerControl), N, N,
     F(TARVEBoxUnitPowerControl)},
    {9, F(TARVEBox3xxxLedRaidReadyControl), F(TARVEBox3xxxLedRaidReadyControl), F(TARVEBox3xxxLedRaidReadyControl),
     F(TARVEBox3xxxLedRaidReadyControl), F(TARVEBox9705LedRaidReadyControl), F(TARVEBox9705LedRaidReadyControl), N,
     N, F(TARVEBoxUnitLedRaidReadyControl)},
    {10, F(TARVEBox3xxxLedDiskStatusControl), F(TARVEBox3xxxLedDiskStatusControl),
     F(TARVEBox3xxxLedDiskStatusControl), F(TARVEBox3xxxLedDiskStatusControl), F(TARVEBox9705LedDiskStatusControl),
     F(TARVEBox9705LedDiskStatusControl), F(TARVEBox3xxxLedDiskStatusControl), F(TARVEBox9705LedDiskStatusControl),
     F(TARVEBoxUnitLedDiskStatusControl)},
    {11, F(TARVEBox3xxxLedDiskStatusAllControl), F(TARVEBox3xxxLedDiskStatusAllControl),
     F(TARVEBox3xxxLedDiskStatusAllControl), F(TARVEBox3xxxLedDiskStatusAllControl),
     F(TARVEBox9705LedDiskStatusAllControl), F(TARVEBox9705LedDiskStatusAllControl),
     F(TARVEBox3xxxLedDiskStatusAllControl), F(TARVEBox9705LedDiskStatusAllControl),
     F(TARVEBoxUnitLedDiskStatusAllControl)},
    {12, F(TARVEBox3xxxFanControl), F(TARVEBox3xxxFanControl), F(TARVEBox3xxxFanControl), F(TARVEBox3xxxFanControl),
     F(TARVEBox9705FanControl), F(TARVEBox9705FanControl), N, N, F(TARVEBoxUnitFanControl)},
    {13, F(TARVEBoxHostInfoVendorIdGet), F(TARVEBoxHostInfoVendorIdGet), F(TARVEBoxHostInfoVendorIdGet),
     F(TARVEBoxHostInfoVendorIdGet), F(TARVEBoxHostInfoVendorIdGet), F(TARVEBoxHostInfoVendorIdGet),
     F(TARVEBoxHostInfoVendorIdGet), F(TARVEBoxHostInfoVendorIdGet), F(TARVEBoxHostInfoVendorIdGet)},
    {14, F(TARVEBoxHostInfoDeviceIdGet), F(TARVEBoxHostInfoDeviceIdGet), F(TARVEBoxHostInfoDeviceIdGet),
     F(TARVEBoxHostInfoDeviceIdGet), F(TARVEBoxHostInfoDeviceIdGet), F(TARVEBoxHostInfoDeviceIdGet),
     F(TARVEBoxHostInfoDeviceIdGet), F(TARVEBoxHostInfoDeviceIdGet), F(TARVEBoxHostInfoDeviceIdGet)},
    {15, F(TARVEBox3xxxRedundantPowerStatGet), N, N, N, F(TARVEBox9705RedundantPowerStatGet), N, N, N,
     F(TARVEBoxUnitRedundantPowerStatGet)},
    {16, F(TARVEBoxHostInfoDeviceListGet), F(TARVEBoxHostInfoDeviceListGet), F(TARVEBoxHostInfoDeviceListGet),
     F(TARVEBoxHostInfoDeviceListGet), F(TARVEBoxHostInfoDeviceListGet), F(TARVEBoxHostInfoDeviceListGet),
     F(TARVEBoxHostInfoDeviceListGet), F(TARVEBoxHostInfoDeviceListGet), F(TARVEBoxUnitDiskPathGet)},
    {17, F(TARVEBoxHostInfoErrorProcessGet), F(TARVEBoxHostInfoErrorProcessGet), F(TARVEBoxHostInfoErrorProcessGet),
     F(TARVEBoxHostInfoErrorProcessGet), F(TARVEBoxHostInfoErrorProcessGet), F(TARVEBoxHostInfoErrorProcessGet),
     F(TARVEBoxHostInfoErrorProcessGet), F(TARVEBoxHostInfoErrorProcessGet), F(TARVEBoxUnitErrorProcessGet)},
    {18, F(TARVEBoxHostInfoDeviceListExist), F(TARVEBoxHostInfoDeviceListExist), F(TARVEBoxHostInfoDeviceListExist),
     F(TARVEBoxHostInfoDeviceListExist), F(TARVEBoxHostInfoDeviceListExist), F(TARVEBoxHostInfoDeviceListExist),
     F(TARVEBoxHostInfoDeviceListExist), F(TARVEBoxHostInfoDeviceListExist), F(TARVEBoxHostInfoDeviceListExist)},
    {19, F(TARVEBoxMaxDiskGet), F(TARVEBoxMaxDiskGet), F(TARVEBoxMaxDiskGet), F(TARVEBoxMaxDiskGet),
     F(TARVEBoxMaxDiskGet), F(TARVEBoxMaxDiskGet), F(TARVEBoxMaxDiskGet), F(TARVEBoxMaxDiskGet),
     F(TARVEBoxUnitDiskCountGet)},
    {20, F(TARVEBoxFanCountGet), F(TARVEBoxFanCountGet), F(TARVEBoxFanCountGet), F(TARVEBoxFanCountGet),
     F(TARVEBoxFanCountGet), F(TARVEBoxFanCountGet), N, N, F(TARVEBoxUnitFanCountGet)},
    {21, F(TARVEBox3xxxWait), F(TARVEBox3xxxWait), F(TARVEBox3xxxWait), F(TARVEBox3xxxWait), F(TARVEBox3xxxWait),
     F(TARVEBox3xxxWait), F(TARVEBox3xxxWait), F(TARVEBox3xxxWait), F(TARVEBoxUnitWait)},
    {22, F(TARVEBox3xxxSignal), F(TARVEBox3xxxSignal), F(TARVEBox3xxxSignal), F(TARVEBox3xxxSignal),
     F(TARVEBox3xxxSignal), F(TARVEBox3xxxSignal), F(TARVEBox3xxxSignal), F(TARVEBox3xxxSignal),
     F(TARVEBoxUnitSignal)},
    {23, F(TARVEBox3xxxPsuBuzzerMute), N, N, N, F(TARVEBox9705PsuBuzzerMute), N, N, N, F(TARVEBoxUnitPsuBuzzerMute)},
    {24, N, F(TARVEBox3826PowerBtnDisableSet), F(TARVEBox3826PowerBtnDisableSet), N,
     F(TARVEBox9705PowerBtnDisableSet), F(TARVEBox9705PowerBtnDisableSet), N, N, F(TARVEBoxUnitPowerBtnDisableSet)},
    {25, N, F(TARVEBox3826IsPowerBtnDisabled), F(TARVEBox3826IsPowerBtnDisabled), N,
     F(TARVEBox9705IsPowerBtnDisabled), F(TARVEBox9705IsPowerBtnDisabled), N, N, F(TARVEBoxUnitIsPowerBtnDisabled)},
    {26, N, N, N, N, N, N, N, N, F(TARVEBoxUnitIsSupportPowerBtnDisable)},
    {27, N, F(TARVEBox3826SwitchModeGet), F(TARVEBox3826SwitchModeGet), N, F(TARVEBox9705SwitchModeGet),
     F(TARVEBox9705SwitchModeGet), N, N, F(TARVEBoxUnitSwitchModeGet)},
    {28, N, N, N, N, F(TARVEBox9705DeepSleepLedCtl), F(TARVEBox9705DeepSleepLedCtl), N, N,
     F(TARVEBoxUnitDeepSleepLedCtl)},
    {29, N, N, N, N, F(TARVEBox9705LedDiskLight), F(TARVEBox9705LedDiskLight), N, F(TARVEBox9705LedDiskLight),
     F(TARVEBoxUnitLedDiskLight)},
};

// Writes one host for each case, fetches its handle and compares the 30 slots with one column of
// kSlotTable. The chip id picks the family, the identity picks the group within it, and an EMID
// other than 0 makes the host a member. An identity its family does not know falls back to group 4
// or group 6, so "EX1230" behind chip 0x9705 gets the g6 column and not g1.
TEST_F(EBoxHosts, SlotsAreFilledByFamilyGroupAndPlaceInTheUnit)
{
    using Column = const void *const SlotRow::*;
    struct Case {
        const char *what;
        std::string deviceid, unique, emid;
        // A pointer to a member of SlotRow, so that a case names its column once and the loop
        // applies it to each row.
        Column column;  // nullptr: every slot NULL
        // Selects TARVEBoxUnitHandleGet, whose slots are the same for both chip families.
        bool unit = false;
    } cases[] = {
        {"group 1 head", "0x3726", "EX1230", "0", &SlotRow::g1},
        {"group 1 head, third row", "0x3726", "RK1230", "0", &SlotRow::g1},
        {"group 2 head", "0x3826", "EX550", "0", &SlotRow::g2},
        {"group 3 head", "0x3726", "EX220", "0", &SlotRow::g3},
        {"group 4 head", "0x3826", "EX541", "0", &SlotRow::g4},
        {"unknown 3726 model: as group 4", "0x3726", "ZZ900", "0", &SlotRow::g4},
        {"group 5 head", "0x9705", "RK1290", "0", &SlotRow::g5},
        {"group 6 head", "0x9705", "EX490", "0", &SlotRow::g6},
        {"unknown 9705 model: as group 6", "0x9705", "ZZ900", "0", &SlotRow::g6},
        {"3726 identity behind a 9705 chip: as group 6", "0x9705", "EX1230", "0", &SlotRow::g6},
        {"group 1 member", "0x3726", "EX1230rp", "1", &SlotRow::m1},
        {"group 5 member", "0x9705", "RK1290rp", "2", &SlotRow::m5},
        {"group 2 member: no operations", "0x3826", "EX550", "1", nullptr},
        {"group 6 member: no operations", "0x9705", "EX490", "1", nullptr},
        {"other chip: no operations", "0x5744", "EX1230", "0", nullptr},
        {"unit handle", "0x3726", "EX1230", "0", &SlotRow::unit, true},
        {"unit handle of a 9705 unit", "0x9705", "RK1290", "0", &SlotRow::unit, true},
    };
    // Each case gets a host number of its own, 10 to 26 for the 17 cases, which stays clear of
    // hosts 40 and 41 below.
    int no = 10;
    for (const Case &c : cases) {
        HostInfo info;
        info.deviceid = c.deviceid;
        info.unique = c.unique;
        info.emid = c.emid;
        info.devices = "/dev/sdga";
        AddHost(no, info);
        EBOX_HANDLE h;
        int got = c.unit ? TARVEBoxUnitHandleGet(HostDir(no).c_str(), &h, no)
                         : TARVEBoxHandleGet(HostDir(no).c_str(), &h, no);
        // The handle calls succeed even where no operation is expected: a group 2 member, a group
        // 6 member and a foreign chip return 1 with empty slots. Callers therefore have to test a
        // slot before using it.
        ASSERT_EQ(got, 1) << c.what;
        std::vector<const void *> want;
        // Collects the chosen column top to bottom, which is what ties the order of the rows to
        // the slot numbers.
        for (const SlotRow &row : kSlotTable)
            want.push_back(c.column != nullptr ? row.*c.column : nullptr);
        std::vector<const void *> slots = Slots(h.ops);
        for (int s = 0; s < EBOX_OPS_COUNT; ++s)
            EXPECT_EQ(slots[s], want[s]) << c.what << ", slot " << s;
        EXPECT_EQ(h.hostNo, no);
        EXPECT_EQ(std::string(h.szInfoPath), HostDir(no) + "tarv_pm_info");
        EXPECT_EQ(std::string(h.szGPIOPath), HostDir(no) + "tarv_pm_gpio");
        // Zero is a valid semaphore id, so the check is for not negative. It holds also for
        // handles without any operation.
        EXPECT_GE(h.semId, 0);
        // A unit handle brings a chain of host handles that the caller has to free. The handle
        // itself is on the stack here, so only the chain goes to EBoxHandleChainFree. A host
        // handle stands alone and has a null chain.
        if (c.unit) {
            ASSERT_NE(h.pChain, nullptr);
            EBoxHandleChainFree(h.pChain);
        } else {
            EXPECT_EQ(h.pChain, nullptr);
        }
        ++no;
    }

    // A unit handle needs one of the two chips; a host handle needs its three keys.
    HostInfo other;
    // The same chip id gave a host handle with empty slots in the cases above; as a unit it is
    // refused with 0.
    other.deviceid = "0x5744";
    other.devices = "/dev/sdga";
    AddHost(40, other);
    EBOX_HANDLE h;
    EXPECT_EQ(TARVEBoxUnitHandleGet(HostDir(40).c_str(), &h, 40), 0);
    // The text has no Unique line, one of the keys a host handle cannot do without, so the result
    // is 0 although the chip is a known one and there is a disk.
    tarvtest::WriteFile(HostDir(41) + "tarv_pm_info", "deviceid=0x3726\nEMID=0\ntarv_device_list=/dev/sdha\n");
    EXPECT_EQ(TARVEBoxHandleGet(HostDir(41).c_str(), &h, 41), 0);
}

// Builds a host from the keys that decide how units are put together. With the defaults, hosts
// share SATA host 5 and port 1, so members made without these arguments belong to the same unit as
// a head made that way.
HostInfo Host(const std::string &emid, const std::string &devices, const std::string &sataHost = "5",
              const std::string &portNo = "1")
{
    HostInfo h;
    h.emid = emid;
    h.devices = devices;
    h.sataHost = sataHost;
    h.portNo = portNo;
    return h;
}

// The directory order, the host numbers and the EMIDs disagree on purpose, so the chain can come
// out as 3, 2, 10 only by sorting on EMID. The disks must follow the same order, because a disk's
// position in the unit is counted along the chain.
TEST_F(EBoxHosts, HeadAndMembersMergeIntoOneUnitInEmidOrder)
{
    // Listed alphabetically: host10 (EMID 2), host2 (EMID 1), host3 (the head).
    AddPlainHost(0);
    AddHost(10, Host("2", "/dev/sdgg,/dev/sdgh,/dev/sdgi"));
    AddHost(2, Host("1", "/dev/sdgd,/dev/sdge,/dev/sdgf"));
    HostInfo head = Host("0", "/dev/sdga,/dev/sdgb,/dev/sdgc");
    // Only the head carries the key, and that is enough to set deepSleepSupport for the unit.
    head.deepSleep = "yes";
    AddHost(3, head);
    // A member that would match by SATA host and port, but without disks it is no expansion host.
    // It must show up neither in the chain nor in the disk list.
    HostInfo empty = Host("3", "");
    AddHost(4, empty);

    ASSERT_EQ(TARVEBoxHostInfoEnum(&list_), 1);
    ASSERT_NE(list_, nullptr);
    EXPECT_EQ(list_->pNext, nullptr);
    EXPECT_EQ(list_->hostNo, 3);
    // The number a unit has while there is no hot-plug order file.
    EXPECT_EQ(list_->unitSeq, 1);
    EXPECT_EQ(list_->deepSleepSupport, 1);
    EXPECT_STREQ(list_->szHostDir, "/sys/class/scsi_host/host3/");
    EXPECT_STREQ(list_->szVendorId, "0x1095");
    EXPECT_STREQ(list_->szDeviceId, "0x3726");
    // The chain holds the head as well: the unit handle is separate from the host handles, and its
    // first pChain entry is host 3.
    EXPECT_EQ(ChainHosts(list_->handle), (std::vector<int>{3, 2, 10}));
    EXPECT_EQ(Items(list_->pDiskList), (Strings{"/dev/sdga", "/dev/sdgb", "/dev/sdgc", "/dev/sdgd", "/dev/sdge",
                                                 "/dev/sdgf", "/dev/sdgg", "/dev/sdgh", "/dev/sdgi"}));
    // The unit's own device list runs along the chain.
    char paths[256];
    // In a unit handle this slot holds TARVEBoxUnitDiskPathGet, which joins the lists of the hosts
    // with commas. The result has to agree with pDiskList above.
    ASSERT_EQ(list_->handle.ops.DeviceListGet(&list_->handle, paths, sizeof(paths)), 1);
    EXPECT_STREQ(paths, "/dev/sdga,/dev/sdgb,/dev/sdgc,/dev/sdgd,/dev/sdge,/dev/sdgf,/dev/sdgg,/dev/sdgh,/dev/sdgi");
}

// A member looks for a unit with its SATA host first and falls back to the port. Host 3 has SATA
// host 6, that of the second unit, although its port 9 fits none. Host 4 has SATA host 7, which
// fits none, but port 1 leads to the first unit. Both have EMID 1, which is fine because they end
// up in different units.
TEST_F(EBoxHosts, MembersJoinTheirUnitBySataHostElsePort)
{
    AddHost(1, Host("0", "/dev/sdga,/dev/sdgb,/dev/sdgc", "5", "1"));
    AddHost(2, Host("0", "/dev/sdha,/dev/sdhb,/dev/sdhc", "6", "2"));
    AddHost(3, Host("1", "/dev/sdhd", "6", "9"));  // same SATA host as the second unit
    AddHost(4, Host("1", "/dev/sdgd", "7", "1"));  // no SATA host matches; the port does
    AddHost(5, Host("2", "/dev/sdxa", "8", "8"));  // matches neither: dropped

    ASSERT_EQ(TARVEBoxHostInfoEnum(&list_), 2);
    EXPECT_EQ(ChainHosts(list_->handle), (std::vector<int>{1, 4}));
    EXPECT_EQ(Items(list_->pDiskList), (Strings{"/dev/sdga", "/dev/sdgb", "/dev/sdgc", "/dev/sdgd"}));
    ASSERT_NE(list_->pNext, nullptr);
    EXPECT_EQ(ChainHosts(list_->pNext->handle), (std::vector<int>{2, 3}));
    EXPECT_EQ(Items(list_->pNext->pDiskList), (Strings{"/dev/sdha", "/dev/sdhb", "/dev/sdhc", "/dev/sdhd"}));
}

// Three heads make three units, even with the same port number, since EMID 0 starts a unit of its
// own.
TEST_F(EBoxHosts, UnitNumbersFollowTheHotPlugOrder)
{
    AddHost(1, Host("0", "/dev/sdga,/dev/sdgb", "5"));
    AddHost(2, Host("0", "/dev/sdha,/dev/sdhb", "6"));
    AddHost(3, Host("0", "/dev/sdia", "7"));

    // Without the order file every unit is number 1.
    ASSERT_EQ(TARVEBoxHostInfoEnum(&list_), 3);
    for (EBOX_HOST_INFO *u = list_; u != nullptr; u = u->pNext)
        EXPECT_EQ(u->unitSeq, 1) << u->hostNo;
    // Freed and cleared before the next enumeration, so that the first list is not lost and
    // TearDown does not free it a second time.
    TARVEBoxHostInfoFree(list_);
    list_ = nullptr;

    // Positions count from 1 and are matched by disk name: "sdh" is first, so the unit of sdha is
    // number 1, and "sdg" is second, so the unit of sdga is number 2. The enumeration after this
    // write sees the new file.
    tarvtest::WriteFile("/tmp/eunitseq", "eunitseq=\"sdh,sdg\"\n");
    ASSERT_EQ(TARVEBoxHostInfoEnum(&list_), 3);
    std::vector<int> seqs;
    for (EBOX_HOST_INFO *u = list_; u != nullptr; u = u->pNext)
        seqs.push_back(u->unitSeq);
    // The list keeps the order of the hosts; only the numbers follow the file. A unit whose disks
    // are not in the file gets 0, not the 1 it had when there was no file.
    EXPECT_EQ(seqs, (std::vector<int>{2, 1, 0}));  // sdi is in no position

    // The name users see: the unit's identity without the maker's prefix, a dash and
    // the unit number.
    char name[32];
    // The result is the position of the disk within its unit, counted from 0: sdgb is the second
    // disk, so 1. Zero is therefore a success, and only -1 means the disk was not found.
    EXPECT_EQ(TARVEBoxDiskUnitNameGet("/dev/sdgb", name, sizeof(name)), 1);
    EXPECT_STREQ(name, "EX1230-2");
    EXPECT_EQ(TARVEBoxDiskUnitNameGet("/dev/sdha", name, sizeof(name)), 0);
    EXPECT_STREQ(name, "EX1230-1");
    EXPECT_EQ(TARVEBoxDiskUnitNameGet("/dev/sdg", name, sizeof(name)), -1);  // exact paths only
    EXPECT_EQ(TARVEBoxDiskUnitNameGet("/dev/sda", name, sizeof(name)), -1);
    EXPECT_EQ(TARVEBoxDiskUnitNameGet(nullptr, name, sizeof(name)), -1);
}

// Stands in for the UniqueGet operation. Host 1 has the prefix at the start, host 2 has it in the
// middle, where it must stay.
const char *UniqueOf(EBOX_HANDLE *h) { return h->hostNo == 1 ? "Tarvonix-EX1230" : "ZZ-Tarvonix-EX9"; }

// Formats names from two hand-made units, without the board or the tree. The structures are on the
// stack; just the disk lists are allocated, and they are freed at the end.
TEST(EBoxUnitName, DropsTheMakersPrefixOnlyWhereItIs)
{
    EBOX_HOST_INFO units[2] = {};
    const char *disks[2][2] = {{"/dev/sdga", "/dev/sdgb"}, {"/dev/sdha", "/dev/sdhb"}};
    for (int i = 0; i < 2; ++i) {
        // Gives the units numbers 2 and 1, the reverse of their list order, so a name built from
        // the list position would be wrong.
        units[i].unitSeq = 2 - i;
        units[i].handle.hostNo = i + 1;
        units[i].handle.ops.UniqueGet = UniqueOf;
        units[i].pDiskList = TLIBCSzListAlloc(0);
        for (const char *d : disks[i])
            TLIBCSzListPush(&units[i].pDiskList, d);
    }
    // Linked so that the search for sdha has to move on to the second unit, where the disk
    // position starts again at 0.
    units[0].pNext = &units[1];
    char name[32];
    EXPECT_EQ(EBoxDiskUnitNameFormat("/dev/sdgb", name, sizeof(name), units), 1);
    EXPECT_STREQ(name, "EX1230-2");
    EXPECT_EQ(EBoxDiskUnitNameFormat("/dev/sdha", name, sizeof(name), units), 0);
    EXPECT_STREQ(name, "ZZ-Tarvonix-EX9-1");
    // A name that does not fit is an error, not a cut name.
    EXPECT_EQ(EBoxDiskUnitNameFormat("/dev/sdgb", name, 8, units), -1);
    // "EX1230-2" has 8 characters and needs a ninth byte for the closing zero, so 9 is the
    // smallest size that works and 8 gives -1.
    EXPECT_EQ(EBoxDiskUnitNameFormat("/dev/sdgb", name, 9, units), 1);
    EXPECT_STREQ(name, "EX1230-2");
    for (auto &u : units)
        TLIBCSzListFree(u.pDiskList);
}

// Set by the test before each call, as the operation has no other way to learn which answer is
// wanted.
int g_powerAnswer = 1;
// Also checks that the caller passes no input pointer.
int PowerAnswer(EBOX_HANDLE *, const int *pInput)
{
    EXPECT_EQ(pInput, nullptr);
    return g_powerAnswer;
}

// Keeps two kinds of missing answer apart. Without the operation, or without a host, the result is
// 0; an operation that is there but fails with -1 yields 1, so a read error does not make a
// running unit look switched off.
TEST(EBoxPower, AFailedReadCountsAsOn)
{
    EBOX_HOST_INFO host = {};
    EXPECT_EQ(DiskEBoxHostIsPowerOn(&host), 0);  // no such operation
    host.handle.ops.IsPowerOn = PowerAnswer;
    for (auto [answer, want] : {std::pair{1, 1}, {0, 0}, {-1, 1}}) {
        g_powerAnswer = answer;
        EXPECT_EQ(DiskEBoxHostIsPowerOn(&host), want) << answer;
    }
    EXPECT_EQ(DiskEBoxHostIsPowerOn(nullptr), 0);
}

// The key is EBOX_SEM_KEY_BASE plus the host number, here 7, so callers for the same host meet at
// one semaphore. Its value 1 means free and 0 means held.
TEST(EBoxSemaphore, OwnerOnlyAndOnlyRootsSetIsUsed)
{
    EBOX_HANDLE h = {};
    h.hostNo = 7;
    int id = -1;
    ASSERT_EQ(TARVEBox3xxxSemGet(&h, &id), 1);
    struct semid_ds ds;
    ASSERT_EQ(semctl(id, 0, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.sem_perm.mode & 0777, 0600);
    EXPECT_EQ(ds.sem_perm.__key, EBOX_SEM_KEY_BASE + 7);
    EXPECT_EQ(semctl(id, 0, GETVAL), 1);

    // The second caller gets the same set, its value untouched.
    struct sembuf down = {0, -1, SEM_UNDO};
    // Takes the semaphore so that its value differs from the initial one. If the second
    // TARVEBox3xxxSemGet set the value again, it would read 1 below and a held lock would be lost.
    ASSERT_EQ(semop(id, &down, 1), 0);
    int again = -1;
    ASSERT_EQ(TARVEBox3xxxSemGet(&h, &again), 1);
    EXPECT_EQ(again, id);
    EXPECT_EQ(semctl(id, 0, GETVAL), 0);

    // A set someone else owns is not trusted: it is replaced by a free one of root's.
    ds.sem_perm.uid = 1000;
    // The structure still has the values from IPC_STAT, so apart from the owner nothing changes.
    ASSERT_EQ(semctl(id, 0, IPC_SET, &ds), 0);
    int replaced = -1;
    EXPECT_EQ(TARVEBox3xxxSemGet(&h, &replaced), 1);
    // A different id shows that the set was removed and made anew. The new one starts at 1 even
    // though the old one was held.
    EXPECT_NE(replaced, id);
    ASSERT_EQ(semctl(replaced, 0, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.sem_perm.uid, 0u);
    EXPECT_EQ(ds.sem_perm.mode & 0777, 0600);
    EXPECT_EQ(semctl(replaced, 0, GETVAL), 1);
    int none = -1;
    EXPECT_EQ(TARVEBox3xxxSemGet(nullptr, &none), 0);
    EXPECT_EQ(none, -1);
}

// Pins the shape of the model table: the group sizes 3, 1, 1, 4, 2 and 1 add up to the 12 rows. A
// new model has to change these numbers as well.
TEST(EBoxModelTable, TwelveRowsInSixGroups)
{
    size_t count = 0;
    const tarv::EBoxModel *rows = tarv::EBoxModels(&count);
    ASSERT_EQ(count, 12u);
    // Seven entries let the group number serve as the index; entry 0 stays unused and is left out
    // of the comparison.
    int perGroup[7] = {}, swapped = 0;
    for (size_t i = 0; i < count; ++i) {
        ++perGroup[rows[i].group];
        swapped += rows[i].fanSwap;
        // The full name is the maker's prefix plus the identity from the information file, so the
        // two columns cannot drift apart.
        EXPECT_EQ(std::string(rows[i].name), std::string("Tarvonix-") + rows[i].unique);
        // Groups 1 to 4 belong to the 3xxx family, 5 and 6 to the 9705 family.
        EXPECT_EQ(rows[i].family, rows[i].group <= 4 ? tarv::kEBoxFamily3xxx : tarv::kEBoxFamily9705);
    }
    EXPECT_EQ(std::vector<int>(perGroup + 1, perGroup + 7), (std::vector<int>{3, 1, 1, 4, 2, 1}));
    EXPECT_EQ(swapped, 2);
}

}  // namespace
