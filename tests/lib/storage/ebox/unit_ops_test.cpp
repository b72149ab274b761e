/*
 * Checks the operations of a unit handle, which has no hardware access of its own but works
 * through the host handles in its chain. Tests link hand-built hosts into a Unit, fill chosen
 * slots with recording or fixed-answer functions, call the TARVEBoxUnit functions and look at the
 * result and at which hosts were reached. The key readers run over small information files in
 * /tmp, so neither the board nor the SCSI tree is needed. Models are looked up by host number in
 * one shared map, so a test sets the entries for its hosts before calling.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ebox_fixture.h"
#include "tarv/error.h"

using namespace eboxtest;

namespace {

// Model names by host number, for hand-built host handles.
std::map<int, const char *> g_models;
// Fills the UniqueGet slot. A host number without an entry answers with the unknown model, for
// which there is no disk or fan count.
const char *ModelOf(EBOX_HANDLE *h)
{
    auto it = g_models.find(h->hostNo);
    return it != g_models.end() ? it->second : EBOX_UNKNOWN_MODEL;
}

// One recorded call. The defaulted comparison lets whole vectors of calls be compared with
// EXPECT_EQ.
struct LedCall {
    int host, state, disk;
    bool operator==(const LedCall &) const = default;
};
std::vector<LedCall> g_ledCalls;
// Always reports success, so a result of 0 in the tests comes from the unit function and not from
// the host.
int RecordLed(EBOX_HANDLE *h, int state, int disk)
{
    g_ledCalls.push_back({h->hostNo, state, disk});
    return 1;
}

// Says that the host is not in error handling. The disk count needs this answer, because a host in
// error handling gives -1 instead of a count.
int ErrorNo(EBOX_HANDLE *, int *flag)
{
    *flag = 0;
    return 1;
}

// A unit of hand-built hosts in chain order.
class Unit {
public:
    // Takes over the handles, which must come from the heap because the destructor frees the
    // chain. The last host keeps the null pChain it got from calloc, and that ends the chain.
    explicit Unit(const std::vector<EBOX_HANDLE *> &hosts)
    {
        // Zero would be a valid semaphore id, so a unit without a semaphore must say -1.
        unit_.semId = -1;
        EBOX_HANDLE **end = &unit_.pChain;
        for (EBOX_HANDLE *h : hosts) {
            *end = h;
            // Moves on to the link field of the host just added, which keeps the chain in the
            // order of the vector.
            end = &h->pChain;
        }
    }
    ~Unit() { EBoxHandleChainFree(unit_.pChain); }
    EBOX_HANDLE *get() { return &unit_; }

private:
    EBOX_HANDLE unit_ = {};
};

// A host whose disk count comes from the real TARVEBoxMaxDiskGet, fed by the two stubs. With
// withLed false the LED slot stays NULL.
EBOX_HANDLE *LedHost(int no, const char *model, bool withLed = true)
{
    EBOX_HANDLE *h = NewHandle(no);
    g_models[no] = model;
    h->ops.UniqueGet = ModelOf;
    h->ops.ErrorProcessGet = ErrorNo;
    h->ops.MaxDiskGet = TARVEBoxMaxDiskGet;
    if (withLed)
        h->ops.LedDiskStatusControl = RecordLed;
    return h;
}

// The index counts through the whole unit, and each host passed takes its disk count off it. With
// 3 disks per EX1230, index 4 becomes 4 - 3 = 1 on host 2; with 5 per EX540, index 12 becomes 12 -
// 5 - 5 = 2 on host 3. Index 6 uses up both EX1230 hosts and finds nothing. If the count of a host
// is unknown the walk has to stop, since later positions cannot be worked out.
TEST(EBoxUnitLed, DiskIndexWalksAcrossTheHosts)
{
    struct Case {
        const char *what;
        std::vector<std::pair<const char *, bool>> hosts;  // model, has the LED slot
        int disk;
        int result;
        std::vector<LedCall> calls;
    } cases[] = {
        {"first host", {{"Tarvonix-EX1230", true}, {"Tarvonix-EX1230", true}}, 0, 1, {{1, 4, 0}}},
        {"index 4 reaches the member as 1", {{"Tarvonix-EX1230", true}, {"Tarvonix-EX1230", true}}, 4, 1,
         {{2, 4, 1}}},
        {"third host of five-bay hosts",
         {{"Tarvonix-EX540", true}, {"Tarvonix-EX540", true}, {"Tarvonix-EX540", true}}, 12, 1, {{3, 4, 2}}},
        {"beyond the unit", {{"Tarvonix-EX1230", true}, {"Tarvonix-EX1230", true}}, 6, 0, {}},
        {"a host of unknown size stops the walk", {{"Unknown", true}, {"Tarvonix-EX1230", true}}, 1, 0, {}},
        {"the disk's host cannot drive its LED", {{"Tarvonix-EX1230", false}, {"Tarvonix-EX1230", true}}, 2, 0, {}},
        {"a negative index", {{"Tarvonix-EX1230", true}}, -1, 0, {}},
    };
    for (const Case &c : cases) {
        std::vector<EBOX_HANDLE *> hosts;
        // Host numbers start at 1, matching the host field in the expected calls.
        for (size_t i = 0; i < c.hosts.size(); ++i)
            hosts.push_back(LedHost(static_cast<int>(i) + 1, c.hosts[i].first, c.hosts[i].second));
        Unit unit(hosts);
        // Cleared for each case, or calls of the previous case would be counted again.
        g_ledCalls.clear();
        EXPECT_EQ(TARVEBoxUnitLedDiskStatusControl(unit.get(), 4, c.disk), c.result) << c.what;
        EXPECT_EQ(g_ledCalls, c.calls) << c.what;
    }
    EXPECT_EQ(TARVEBoxUnitLedDiskStatusControl(nullptr, 4, 0), 0);
}

// The disk count is the sum over the chain, 3 + 3 = 6, while the fan count is read here from a
// single host.
TEST(EBoxUnitCounts, DiskCountAndModelRows)
{
    Unit unit({LedHost(1, "Tarvonix-EX1230"), LedHost(2, "Tarvonix-EX1230")});
    EXPECT_EQ(TARVEBoxUnitDiskCountGet(unit.get()), 6);
    EXPECT_EQ(TARVEBoxFanCountGet(unit.get()->pChain), 4);
    Unit mixed({LedHost(3, "Tarvonix-EX540"), LedHost(4, "Unknown")});
    tarvtest::SyslogClear();
    // One host of unknown size spoils the total: the result is -1 and not the 5 disks that are
    // known.
    EXPECT_EQ(TARVEBoxUnitDiskCountGet(mixed.get()), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("failed to get disk number of host 4"));
    EXPECT_EQ(TARVEBoxUnitDiskCountGet(nullptr), -1);

    struct Case {
        const char *model;
        int disks, fans;
    } cases[] = {
        {"Tarvonix-EX540", 5, 1}, {"Tarvonix-EX550", 5, 2}, {"Tarvonix-RK1290rp", 3, 4}, {"Tarvonix-EX490", 4, 3},
        {"Tarvonix-EX220", 2, 1}, {"Tarvonix-EX5", -1, -1},  // a leading part of a name is no model
        {"EX540", -1, -1},        {"Unknown", -1, -1},
    };
    for (const Case &c : cases) {
        // This handle never joins a Unit, so it is released with free at the end of the pass.
        EBOX_HANDLE *h = LedHost(9, c.model);
        EXPECT_EQ(TARVEBoxMaxDiskGet(h), c.disks) << c.model;
        EXPECT_EQ(TARVEBoxFanCountGet(h), c.fans) << c.model;
        // Without a way to learn the model there is no row to look up, which is the same -1 as for
        // an unknown name.
        h->ops.UniqueGet = nullptr;
        EXPECT_EQ(TARVEBoxMaxDiskGet(h), -1);
        free(h);
    }
    EXPECT_EQ(TARVEBoxMaxDiskGet(nullptr), -1);
    EXPECT_EQ(TARVEBoxFanCountGet(nullptr), -1);
}

// Host handles over real information files.
class EBoxUnitKeys : public ::testing::Test {
protected:
    // Writes the file of one host and points the handle at it, with the real readers in the slots.
    // The file name holds the host number, so hosts alive at the same time need different numbers.
    EBOX_HANDLE *KeyHost(int no, const std::string &text)
    {
        std::string path = "/tmp/host" + std::to_string(no) + "_info";
        tarvtest::WriteFile(path, text);
        EBOX_HANDLE *h = NewHandle(no, path);
        h->ops.ErrorProcessGet = TARVEBoxHostInfoErrorProcessGet;
        h->ops.DeviceListGet = TARVEBoxHostInfoDeviceListGet;
        h->ops.UniqueGet = ModelOf;
        g_models[no] = "Tarvonix-EX1230";
        return h;
    }
};

// The flag is 1 as soon as one host says yes. A host whose key is missing or holds some other word
// makes the whole call fail, because the state of the unit is then not known.
TEST_F(EBoxUnitKeys, ErrorHandlingOfAnyHostIsTheUnits)
{
    struct Case {
        const char *what;
        std::vector<std::string> hosts;
        int result, flag;
    } cases[] = {
        {"all say no", {"error_handle=no\n", "error_handle=no\n"}, 1, 0},
        {"a member says yes", {"error_handle=no\n", "error_handle=yes\n"}, 1, 1},
        {"a host without the key", {"error_handle=no\n", "EMID=1\n"}, 0, 0},
        {"a value that is neither", {"error_handle=maybe\n"}, 0, 0},
    };
    for (const Case &c : cases) {
        std::vector<EBOX_HANDLE *> hosts;
        for (size_t i = 0; i < c.hosts.size(); ++i)
            hosts.push_back(KeyHost(static_cast<int>(i) + 1, c.hosts[i]));
        Unit unit(hosts);
        int flag = 7;
        EXPECT_EQ(TARVEBoxUnitErrorProcessGet(unit.get(), &flag), c.result) << c.what;
        // The flag is compared only after a success; on failure its value is left open here.
        if (c.result == 1) {
            EXPECT_EQ(flag, c.flag) << c.what;
        }
    }
    EXPECT_TRUE(tarvtest::SyslogContains("value of [error_handle] is [maybe]. Not right"));
    int flag = 7;
    // A null unit returns 1 and leaves the flag at 7, so a caller has to set the flag beforehand
    // and cannot rely on the result alone.
    EXPECT_EQ(TARVEBoxUnitErrorProcessGet(nullptr, &flag), 1);
    EXPECT_EQ(flag, 7);

    // A host in error handling has no disk count.
    EBOX_HANDLE *h = KeyHost(5, "error_handle=yes\n");
    EXPECT_EQ(TARVEBoxMaxDiskGet(h), -1);
    // The new text counts from the next call, as the reader goes back to the file and does not
    // keep the earlier answer.
    tarvtest::WriteFile(h->szInfoPath, "error_handle=no\n");
    EXPECT_EQ(TARVEBoxMaxDiskGet(h), 3);
    free(h);
}

// Joins the lists in chain order with a comma between hosts.
TEST_F(EBoxUnitKeys, DiskPathsOfAllHostsJoined)
{
    Unit unit({KeyHost(1, "tarv_device_list=/dev/sdga,/dev/sdgb\n"), KeyHost(2, "tarv_device_list=/dev/sdgc\n")});
    char buf[256];
    ASSERT_EQ(TARVEBoxUnitDiskPathGet(unit.get(), buf, sizeof(buf)), 1);
    EXPECT_STREQ(buf, "/dev/sdga,/dev/sdgb,/dev/sdgc");
    // The joined text has only 29 characters, yet 127 bytes are refused: the function demands a
    // buffer of at least 128, whatever the length of the result.
    EXPECT_EQ(TARVEBoxUnitDiskPathGet(unit.get(), buf, 127), 0);
    char exact[128];
    // Filled with a letter so that the comparison works only if the call writes the closing zero
    // itself.
    memset(exact, 'x', sizeof(exact));
    ASSERT_EQ(TARVEBoxUnitDiskPathGet(unit.get(), exact, sizeof(exact)), 1);
    EXPECT_STREQ(exact, "/dev/sdga,/dev/sdgb,/dev/sdgc");

    // Host 3 has a disk, but the failure of host 4 fails the call, so a partial list is not passed
    // off as the unit's.
    Unit broken({KeyHost(3, "tarv_device_list=/dev/sdha\n"), KeyHost(4, "EMID=1\n")});
    EXPECT_EQ(TARVEBoxUnitDiskPathGet(broken.get(), buf, sizeof(buf)), 0);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get disk path of Host 4"));
}

// The readers have different lower limits for the buffer: the device id needs 32 bytes, the device
// list 128. The limit holds even for short values such as the 6 characters of "0x3726".
TEST_F(EBoxUnitKeys, HostKeyReaders)
{
    EBOX_HANDLE *h = KeyHost(1, "vendorid=0x1095\ndeviceid=0x3726\ntarv_device_list=\nerror_handle=no\n");
    char buf[128];
    EXPECT_EQ(TARVEBoxHostInfoVendorIdGet(h, buf, sizeof(buf)), 1);
    EXPECT_STREQ(buf, "0x1095");
    EXPECT_EQ(TARVEBoxHostInfoVendorIdGet(h, buf, 0), 0);
    EXPECT_EQ(TARVEBoxHostInfoDeviceIdGet(h, buf, 32), 1);
    EXPECT_STREQ(buf, "0x3726");
    EXPECT_EQ(TARVEBoxHostInfoDeviceIdGet(h, buf, 31), 0);
    // The key is present but has no value, which counts as a failure, just as for a host without
    // disks.
    EXPECT_EQ(TARVEBoxHostInfoDeviceListGet(h, buf, sizeof(buf)), 0);  // empty
    EXPECT_EQ(TARVEBoxHostInfoDeviceListExist(h), 0);
    // Replaces the whole file, so Unique and error_handle are gone and the last checks below meet
    // missing keys.
    tarvtest::WriteFile(h->szInfoPath, "tarv_device_list=/dev/sdga\nEMID=2\n");
    EXPECT_EQ(TARVEBoxHostInfoDeviceListGet(h, buf, 127), 0);
    EXPECT_EQ(TARVEBoxHostInfoDeviceListGet(h, buf, 128), 1);
    EXPECT_EQ(TARVEBoxHostInfoDeviceListExist(h), 1);
    EXPECT_EQ(TARVEBoxHostInfoDeviceEMIDGet(h, buf), 1);
    EXPECT_STREQ(buf, "2");
    EXPECT_EQ(TARVEBoxHostInfoDeviceUniqueGet(h, buf), 0);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get Unique of host 1"));
    int flag = 9;
    // On this failure the flag is set to 0, unlike the call with a null unit, which leaves it
    // alone.
    EXPECT_EQ(TARVEBoxHostInfoErrorProcessGet(h, &flag), 0);
    EXPECT_EQ(flag, 0);
    free(h);
}

// The number 7 is no default of any unit function tested here, so seeing it proves that the host's
// own operation answered. There is one such function for each signature needed.
int Answer7(EBOX_HANDLE *) { return 7; }
int Answer7Int(EBOX_HANDLE *, int) { return 7; }
int Answer7Ptr(EBOX_HANDLE *, int *) { return 7; }

// The result for a missing operation depends on the function: several reads give -1, several
// settings 0, and optional ones such as LedDiskLight, Wait and Signal give 1, as if done.
// PinCmdGet hands back the pin it was given.
TEST(EBoxUnitForwarding, FirstHostAnswersAndMissingOperationsHaveTheirResults)
{
    // The first host has none of the operations.
    Unit bare({NewHandle(1), NewHandle(2)});
    EBOX_HANDLE *u = bare.get();
    int state = 0, value = 0;
    struct Case {
        const char *what;
        int got, want;
    } cases[] = {
        {"PinCmdGet gives the pin", TARVEBoxUnitPinCmdGet(u, 5), 5},
        {"ReadGPIO", TARVEBoxUnitReadGPIO(u, 4, &value), 0},
        {"WriteGPIO", TARVEBoxUnitWriteGPIO(u, 0x40), 0},
        {"IsPowerOn", TARVEBoxUnitIsPowerOn(u, nullptr), -1},
        {"WhichFanErr", TARVEBoxUnitWhichFanErr(u, nullptr), -1},
        {"FanSpeedGet", TARVEBoxUnitFanSpeedGet(u), 1},
        {"PowerControl", TARVEBoxUnitPowerControl(u, 1), 0},
        {"LedRaidReadyControl", TARVEBoxUnitLedRaidReadyControl(u, 1), 0},
        {"FanControl", TARVEBoxUnitFanControl(u, 1), 0},
        {"FanCountGet", TARVEBoxUnitFanCountGet(u), -1},
        {"PowerBtnDisableSet", TARVEBoxUnitPowerBtnDisableSet(u, 1), 0},
        {"IsPowerBtnDisabled", TARVEBoxUnitIsPowerBtnDisabled(u), 0},
        {"SwitchModeGet", TARVEBoxUnitSwitchModeGet(u), -1},
        {"DeepSleepLedCtl", TARVEBoxUnitDeepSleepLedCtl(u, 1), 1},
        {"PsuBuzzerMute", TARVEBoxUnitPsuBuzzerMute(u), -1},
        {"RedundantPowerStatGet", TARVEBoxUnitRedundantPowerStatGet(u, &state), 0},
        {"IsSupportPowerBtnDisable", TARVEBoxUnitIsSupportPowerBtnDisable(u), 0},
        {"LedDiskLight", TARVEBoxUnitLedDiskLight(u, 1), 1},
        {"LedDiskStatusAllControl", TARVEBoxUnitLedDiskStatusAllControl(u, 4), 0},
        {"Wait", TARVEBoxUnitWait(u), 1},
        {"Signal", TARVEBoxUnitSignal(u), 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_STREQ(TARVEBoxUnitUniqueGet(u), "Unknown");
    EXPECT_TRUE(tarvtest::SyslogContains("This function should not be called!!!"));
    EXPECT_TRUE(tarvtest::SyslogContains("This function should not be called!!!."));

    // A NULL unit, and a unit without hosts.
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVEBoxUnitSwitchModeGet(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVEBoxUnitPowerBtnDisableSet(nullptr, 1), 0);
    EXPECT_EQ(TARVEBoxUnitIsSupportPowerBtnDisable(nullptr), -1);
    // A null unit gives 0 here, while a unit whose host merely lacks the operation gave 1 above.
    EXPECT_EQ(TARVEBoxUnitDeepSleepLedCtl(nullptr, 1), 0);
    EXPECT_EQ(TARVEBoxUnitLedDiskLight(nullptr, 1), 0);
    EXPECT_EQ(TARVEBoxUnitPsuBuzzerMute(nullptr), -1);
    EXPECT_EQ(TARVEBoxUnitRedundantPowerStatGet(u, nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Wrong parameter"));
    // A unit with an empty chain is treated like a bad argument with -1, not like a host without
    // the operation, which gave 0.
    EBOX_HANDLE empty = {};
    EXPECT_EQ(TARVEBoxUnitRedundantPowerStatGet(&empty, &state), -1);
    EXPECT_EQ(TARVEBoxUnitIsSupportPowerBtnDisable(&empty), -1);

    // With the operations, the first host answers and the second is not asked.
    EBOX_HANDLE *first = NewHandle(3), *second = NewHandle(4);
    first->ops.FanSpeedGet = Answer7;
    first->ops.PsuBuzzerMute = Answer7;
    first->ops.IsPowerBtnDisabled = Answer7;
    first->ops.FanControl = Answer7Int;
    first->ops.RedundantPowerStatGet = Answer7Ptr;
    second->ops.PsuBuzzerMute = nullptr;
    Unit full({first, second});
    EXPECT_EQ(TARVEBoxUnitFanSpeedGet(full.get()), 7);
    EXPECT_EQ(TARVEBoxUnitPsuBuzzerMute(full.get()), 7);
    EXPECT_EQ(TARVEBoxUnitFanControl(full.get(), 2), 7);
    EXPECT_EQ(TARVEBoxUnitRedundantPowerStatGet(full.get(), &state), 7);
    EXPECT_EQ(TARVEBoxUnitIsPowerBtnDisabled(full.get()), 7);
    // Support is read from the first host's slots. Of the two power button operations only
    // IsPowerBtnDisabled is filled in, and that is enough.
    EXPECT_EQ(TARVEBoxUnitIsSupportPowerBtnDisable(full.get()), 1);
}

// Each entry is the host number times ten plus the on value, so 31 means host 3 switched on.
std::vector<int> g_lightCalls;
// The host whose operation should fail; -1 matches none.
int g_failLightOf = -1;
int RecordLight(EBOX_HANDLE *h, int on)
{
    g_lightCalls.push_back(h->hostNo * 10 + on);
    return h->hostNo == g_failLightOf ? 0 : 1;
}

TEST(EBoxUnitForwarding, WholeUnitLedsReachEveryHost)
{
    EBOX_HANDLE *a = NewHandle(1), *b = NewHandle(2), *c = NewHandle(3);
    a->ops.LedDiskLight = RecordLight;
    c->ops.LedDiskLight = RecordLight;
    a->ops.LedDiskStatusAllControl = Answer7Int;
    b->ops.LedDiskStatusAllControl = [](EBOX_HANDLE *, int) { return 0; };
    Unit unit({a, b, c});
    EXPECT_EQ(TARVEBoxUnitLedDiskLight(unit.get(), 1), 1);
    // Host 2 has no such operation and is passed over without spoiling the result.
    EXPECT_EQ(g_lightCalls, (std::vector<int>{11, 31}));
    g_lightCalls.clear();
    g_failLightOf = 1;
    EXPECT_EQ(TARVEBoxUnitLedDiskLight(unit.get(), 0), 0);
    // The failure of host 1 ends the walk, so host 3 is not called and 30 is missing.
    EXPECT_EQ(g_lightCalls, (std::vector<int>{10}));
    // The last host that has the operation gives the result.
    EXPECT_EQ(TARVEBoxUnitLedDiskStatusAllControl(unit.get(), 3), 0);
}

}  // namespace
