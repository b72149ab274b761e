#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/sem.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "ebox/ebox_internal.h"
#include "ebox_fixture.h"
#include "tarv/error.h"

using namespace eboxtest;
using Words = std::vector<int>;

namespace {

// A chip behind the GPIO file. It keeps every word written, in order, and answers each
// read as the chip would after them: the 3726/3826 family the input word of the pin the
// last word selected, the 9705 family the selected register while its read strobe
// (0x200, active low) is down. A 9705 register takes the low byte of a word written
// with the write strobe (0x100) down.
struct Chip {
    bool is9705 = false;
    Words written;
    std::vector<bool> heldAtWrite;  // the host's lock was taken when the word was written
    std::map<int, int> pins;        // 3726/3826 input words
    std::map<int, std::deque<int>> pinReads;  // answers for successive reads of a pin
    std::map<int, int> regs;        // 9705 registers
    std::vector<std::string> events;
    bool failRead = false;
    int semId = -1;
};
Chip g_chip;
std::vector<unsigned> g_sleeps;
std::vector<bool> g_heldAtSleep;

bool Held() { return g_chip.semId >= 0 && semctl(g_chip.semId, 0, GETVAL) == 0; }

int ChipWrite(const char *, const char *text)
{
    const int w = static_cast<int>(strtol(text, nullptr, 16));
    g_chip.written.push_back(w);
    g_chip.heldAtWrite.push_back(Held());
    g_chip.events.push_back(text);
    if (g_chip.is9705 && (w & 0x300) == 0x200)
        g_chip.regs[(w >> 10) + 16] = w & 0xFF;
    return 0;
}

ssize_t ChipRead(const char *, char *buf, size_t size)
{
    g_chip.events.push_back("read");
    if (g_chip.failRead) {
        errno = EIO;
        return -1;
    }
    const int last = g_chip.written.empty() ? 0 : g_chip.written.back();
    int answer = 0;
    if (g_chip.is9705) {
        answer = (last & 0x300) == 0x100 ? g_chip.regs[(last >> 10) + 16] : 0x5A5;  // strobe up: noise
    } else {
        const int pin = last >> 7;
        std::deque<int> &queue = g_chip.pinReads[pin];
        if (!queue.empty()) {
            answer = queue.front();
            queue.pop_front();
        } else {
            answer = g_chip.pins[pin];
        }
    }
    return snprintf(buf, size, "gpio=0x%x\n", static_cast<unsigned>(answer));
}

void RecordSleep(unsigned usec)
{
    g_sleeps.push_back(usec);
    g_heldAtSleep.push_back(Held());
    g_chip.events.push_back("sleep " + std::to_string(usec));
}

// Real host handles over the fixture tree, their GPIO files answered by the chip.
class EBoxChip : public ::testing::Test {
protected:
    void SetUp() override
    {
        MountScsiHostTree();
        TheBoard() = Board{};
        TARV_PLATFORM p{};
        p.boardOpen = FakeBoardOpen;
        p.boardIoctl = FakeBoardIoctl;
        p.eboxGpioWrite = ChipWrite;
        p.eboxGpioRead = ChipRead;
        TARVPlatformSet(&p);
        tarv::EBoxSleepSet(RecordSleep);
        g_chip = Chip{};
        g_sleeps.clear();
        g_heldAtSleep.clear();
        tarvtest::SyslogClear();
    }
    void TearDown() override
    {
        tarv::EBoxSleepSet(nullptr);
        TARVPlatformSet(nullptr);
    }
    // A host of the given model; the chip starts with nothing written.
    EBOX_HANDLE *Host(const std::string &unique, const std::string &deviceid = "0x3726", const std::string &emid = "0",
                      const std::string &errorHandle = "no")
    {
        HostInfo info;
        info.unique = unique;
        info.deviceid = deviceid;
        info.emid = emid;
        info.errorHandle = errorHandle;
        info.devices = "/dev/sdga,/dev/sdgb";
        const int no = next_++;
        AddHost(no, info);
        handles_.emplace_back();
        EBOX_HANDLE *h = &handles_.back();
        EXPECT_EQ(TARVEBoxHandleGet(HostDir(no).c_str(), h, no), 1);
        g_chip.is9705 = deviceid.find("9705") != std::string::npos;
        g_chip.semId = h->semId;
        return h;
    }
    static void Clear()
    {
        g_chip.written.clear();
        g_chip.heldAtWrite.clear();
        g_chip.events.clear();
        g_sleeps.clear();
        g_heldAtSleep.clear();
    }
    // The words written that are not selects of an input pin (3726/3826).
    static Words Outputs()
    {
        Words out;
        for (int w : g_chip.written)
            if (w != 0x80 && w != 0x180 && w != 0x200 && w != 0x280 && w != 0x300)
                out.push_back(w);
        return out;
    }
    static int SemValue(EBOX_HANDLE *h) { return semctl(h->semId, 0, GETVAL); }

    std::deque<EBOX_HANDLE> handles_;
    int next_ = 10;
};

// The output word of a 3726 host from its input pins.
struct InputCase {
    const char *what;
    const char *unique;
    const char *emid;
    int first;   // pin 3, or pin 6 for a member of a twelve-bay unit
    int status;  // pin 4
    int led;     // pin 5
    int result;
    int word;
};

TEST_F(EBoxChip, OutputWordIsRebuiltFromTheInputs)
{
    const InputCase cases[] = {
        {"disk LEDs", "EX1230", "0", 0x7C, 0, 0, 1, 0x1F},
        {"fan bit 0x20", "EX1230", "0", 0, 0x08, 0, 1, 0x20},
        {"fan bit 0x400", "EX1230", "0", 0, 0x10, 0, 1, 0x400},
        {"raid ready 1", "EX1230", "0", 0, 0, 0x04, 1, 0x800},
        {"raid ready 2", "EX1230", "0", 0, 0, 0x08, 1, 0x1000},
        {"button disabled", "EX1230", "0", 0, 0, 0x10, 1, 0x8000},
        {"all together", "EX1230", "0", 0x44, 0x18, 0x1C, 1, 0x9C31},
        {"member of a twelve-bay unit", "EX1230", "1", 0x10, 0, 0, 1, 0x04},
        {"head of another model", "EX440", "0", 0x08, 0, 0, 1, 0x02},
        {"unit off", "EX1230", "0", 0x7E, 0x08, 0, 0, 0},
    };
    for (const InputCase &c : cases) {
        SCOPED_TRACE(c.what);
        EBOX_HANDLE *h = Host(c.unique, "0x3726", c.emid);
        Clear();
        const int firstPin = std::string(c.emid) == "1" ? 6 : 3;
        g_chip.pins = {{firstPin, c.first}, {firstPin == 6 ? 3 : 6, 0x7C}, {4, c.status}, {5, c.led}};
        int word = -1;
        EXPECT_EQ(TARVEBox3xxxAllInputInfoGet(h, &word), c.result);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(g_chip.written.front(), firstPin << 7);
    }
    EBOX_HANDLE *h = Host("EX1230");
    h->ops.IsPowerOn = nullptr;
    int word = -1;
    EXPECT_EQ(TARVEBox3xxxAllInputInfoGet(h, &word), 0);
    EXPECT_TRUE(tarvtest::SyslogContains("IsPowerOn is not implemented"));
}

TEST_F(EBoxChip, DiskLedChangesOneBitUnderTheLock)
{
    EBOX_HANDLE *h = Host("EX1230");
    // Disks 0, 1 and 3 lit, fan bit 0x20, RAID-ready 0x800.
    g_chip.pins = {{3, 0x1B << 2}, {4, 0x08}, {5, 0x04}};
    ASSERT_EQ(TARVEBox3xxxLedDiskStatusControl(h, 4, 2), 1);
    EXPECT_EQ(Outputs(), Words{0x83F});
    EXPECT_TRUE(g_chip.heldAtWrite.back());
    EXPECT_EQ(SemValue(h), 1);

    Clear();
    g_chip.pins[3] = 0x1F << 2;
    ASSERT_EQ(TARVEBox3xxxLedDiskStatusControl(h, 3, 2), 1);
    EXPECT_EQ(Outputs(), Words{0x83B});

    // Nothing is written for a state it does not know or a disk it does not have.
    Clear();
    EXPECT_EQ(TARVEBox3xxxLedDiskStatusControl(h, 5, 2), 0);
    EXPECT_TRUE(tarvtest::SyslogContains("Unsupport disk status led control"));
    EXPECT_EQ(TARVEBox3xxxLedDiskStatusControl(h, 4, 3), 0);  // three disks per host
    EXPECT_EQ(TARVEBox3xxxLedDiskStatusControl(h, 4, -1), 0);
    EXPECT_EQ(g_chip.written, Words{});
    EXPECT_EQ(SemValue(h), 1);
    // The GPIO file itself is never touched outside the platform layer.
    EXPECT_EQ(tarvtest::ReadFile(h->szGPIOPath), "");
}

TEST_F(EBoxChip, Chip9705StrobeSequences)
{
    EBOX_HANDLE *h = Host("RK1290", "0x9705");
    g_chip.regs[18] = 0x65;
    int value = -1;
    ASSERT_EQ(TARVEBox9705ReadGPIO(h, 18, &value), 1);
    EXPECT_EQ(value, 0x65);
    EXPECT_EQ(g_chip.events, (std::vector<std::string>{"0xb00", "0x900", "read", "0xb00"}));

    Clear();
    ASSERT_EQ(TARVEBox9705WriteGPIO(h, 0x1055), 1);
    EXPECT_EQ(g_chip.written, (Words{0x1355, 0x1255, 0x1355}));
    EXPECT_EQ(g_chip.regs[20], 0x55);

    for (auto [reg, select] : {std::pair{15, 255}, {31, 255}, {16, 0}, {30, 14 * 1024}})
        EXPECT_EQ(TARVEBox9705PinCmdGet(h, reg), select) << reg;

    // A register without a select, and a read the file does not answer, fail alike.
    Clear();
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVEBox9705ReadGPIO(h, 31, &value), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_EXEC);
    EXPECT_EQ(g_chip.written, Words{});
    g_chip.failRead = true;
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVEBox9705ReadGPIO(h, 18, &value), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_EXEC);
    EXPECT_EQ(g_chip.written.back(), 0xB00);  // the strobe is let go
}

TEST_F(EBoxChip, ErrorHandlingLeavesTheHardwareAlone)
{
    EBOX_HANDLE *h3 = Host("EX1230", "0x3726", "0", "yes");
    EBOX_HANDLE *h9 = Host("RK1290", "0x9705", "0", "yes");
    int state = 0;
    EXPECT_EQ(TARVEBox3xxxFanControl(h3, 1), 1);
    EXPECT_EQ(TARVEBox3xxxIsPowerOn(h3, nullptr), 1);
    EXPECT_EQ(TARVEBox3xxxRedundantPowerStatGet(h3, &state), 2);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(TARVEBox9705IsPowerOn(h9, nullptr), 1);
    state = 0;
    EXPECT_EQ(TARVEBox9705RedundantPowerStatGet(h9, &state), 2);
    EXPECT_EQ(state, 3);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVEBox9705SwitchModeGet(h9), -2);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_EXEC);

    // The guard comes before the argument checks: arguments a member would refuse still
    // give the neutral result, and only a missing handle is refused first.
    h9->ops.MaxDiskGet = nullptr;
    const struct {
        const char *what;
        int (*call)(EBOX_HANDLE *);
    } refused[] = {
        {"RAID-ready state 3", [](EBOX_HANDLE *h) { return TARVEBox9705LedRaidReadyControl(h, 3); }},
        {"fan mode 10", [](EBOX_HANDLE *h) { return TARVEBox9705FanControl(h, 10); }},
        {"all disk LEDs state 5", [](EBOX_HANDLE *h) { return TARVEBox9705LedDiskStatusAllControl(h, 5); }},
        {"disk LED state 5 of disk -1", [](EBOX_HANDLE *h) { return TARVEBox9705LedDiskStatusControl(h, 5, -1); }},
        {"disk LED without MaxDiskGet", [](EBOX_HANDLE *h) { return TARVEBox9705LedDiskStatusControl(h, 4, 0); }},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(h9), 1);
        TLIBCErrSetCode(0);
        EXPECT_EQ(c.call(nullptr), 0);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(g_chip.written, Words{});
    EXPECT_EQ(g_chip.events, std::vector<std::string>{});
}

TEST_F(EBoxChip, FanModesOfBothFamilies)
{
    const int bits3726[] = {0x420, 0x400, 0x400, 0x400, 0x20, 0, 0, 0, 0};
    const int bits9705[] = {3, 2, 2, 2, 1, 0, 0, 0, 0};
    EBOX_HANDLE *h3 = Host("EX1230");
    EBOX_HANDLE *h9 = Host("RK1290", "0x9705");
    for (int mode = 1; mode <= 9; ++mode) {
        SCOPED_TRACE(mode);
        g_chip.is9705 = false;
        g_chip.semId = h3->semId;
        Clear();
        // Disk LEDs, the button bit and both fan bits set before.
        g_chip.pins = {{3, 0x7C}, {4, 0x18}, {5, 0x10}};
        ASSERT_EQ(TARVEBox3xxxFanControl(h3, mode), 1);
        EXPECT_EQ(Outputs(), Words{0x801F | bits3726[mode - 1]});

        g_chip.is9705 = true;
        g_chip.semId = h9->semId;
        g_chip.regs[20] = 0x2F;
        ASSERT_EQ(TARVEBox9705FanControl(h9, mode), 1);
        EXPECT_EQ(g_chip.regs[20], 0x2C | bits9705[mode - 1]);
    }
    Clear();
    EXPECT_EQ(TARVEBox3xxxFanControl(h3, 10), 0);
    EXPECT_TRUE(tarvtest::SyslogContains("Unsupport fan control"));
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVEBox9705FanControl(h9, 10), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(g_chip.written, Words{});
}

TEST_F(EBoxChip, FanSpeedOfBothFamilies)
{
    EBOX_HANDLE *h3 = Host("EX1230");
    for (auto [status, speed] : {std::pair{0x08, 4}, {0x00, 6}, {0x09, 1}, {0x0A, 1}}) {
        g_chip.pins[4] = status;
        EXPECT_EQ(TARVEBox3xxxFanSpeedGet(h3), speed) << status;
    }
    EBOX_HANDLE *h9 = Host("RK1290", "0x9705");
    g_chip.regs[18] = 0x20;
    for (auto [fanBits, speed] : {std::pair{0, 6}, {1, 5}, {2, 4}, {3, 1}}) {
        g_chip.regs[20] = 0x2C | fanBits;
        EXPECT_EQ(TARVEBox9705FanSpeedGet(h9), speed) << fanBits;
    }
    g_chip.regs[20] = 0;
    g_chip.regs[18] = 0x22;  // a fan has failed
    EXPECT_EQ(TARVEBox9705FanSpeedGet(h9), 1);
    g_chip.regs[18] = 0;  // off
    EXPECT_EQ(TARVEBox9705FanSpeedGet(h9), 1);
}

TEST_F(EBoxChip, FailedFansOverThreeReads)
{
    struct Case {
        const char *unique;
        int pin;
        std::deque<int> reads;
        int result;
    } cases[] = {
        // Fans 0 and 1 seen in different reads; this model reports fans 0 and 2 exchanged.
        {"EX1230", 6, {0x04, 0x08, 0x00}, 0x6},
        {"RK1230", 6, {0x04, 0x08, 0x00}, 0x3},
        {"RK1230", 6, {0x00, 0x00, 0x10}, 0x4},
        // Two fans only: input bits beyond them do not count.
        {"EX550", 1, {0x3C, 0x00, 0x00}, 0x3},
        // A read with the unit off ends the test.
        {"RK1230", 6, {0x04, 0x02, 0x00}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.unique) + " " + std::to_string(c.result));
        EBOX_HANDLE *h = Host(c.unique);
        Clear();
        g_chip.pinReads[c.pin] = c.reads;
        EXPECT_EQ(TARVEBox3xxxWhichFanErr(h, nullptr), c.result);
        if (c.result != 0) {
            EXPECT_EQ(g_sleeps, (std::vector<unsigned>{100000, 100000}));
        }
        EXPECT_EQ(SemValue(h), 1);
    }

    EBOX_HANDLE *h9 = Host("RK1290", "0x9705");
    g_chip.regs[18] = 0x20 | 0x40 | 0x0F;
    EXPECT_EQ(TARVEBox9705WhichFanErr(h9, nullptr), 0x0F);
    EBOX_HANDLE *three = Host("EX490", "0x9705");
    EXPECT_EQ(TARVEBox9705WhichFanErr(three, nullptr), 0x07);
    g_chip.regs[18] = 0x0F;  // off
    EXPECT_EQ(TARVEBox9705WhichFanErr(three, nullptr), 0);
}

TEST_F(EBoxChip, PowerButtonIsHeldUnderTheLock)
{
    EBOX_HANDLE *h = Host("EX440");
    struct Case {
        int on;
        int status;
        unsigned hold;
    } cases[] = {{1, 0x02, 5000}, {0, 0x00, 7000000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.on);
        Clear();
        g_chip.pins[4] = c.status;
        ASSERT_EQ(TARVEBox3xxxPowerControl(h, c.on), 1);
        EXPECT_EQ(Outputs(), (Words{0x40, 0x0}));
        EXPECT_EQ(g_sleeps, std::vector<unsigned>{c.hold});
        EXPECT_EQ(g_heldAtSleep, std::vector<bool>{true});
        EXPECT_EQ(std::vector<bool>(g_chip.heldAtWrite.end() - 2, g_chip.heldAtWrite.end()),
                  (std::vector<bool>{true, true}));
        EXPECT_EQ(SemValue(h), 1);
    }
    // Already off, and a state that cannot be read: nothing is pressed.
    Clear();
    g_chip.pins[4] = 0x02;
    EXPECT_EQ(TARVEBox3xxxPowerControl(h, 0), 0);
    g_chip.failRead = true;
    EXPECT_EQ(TARVEBox3xxxPowerControl(h, 1), 0);
    EXPECT_EQ(Outputs(), Words{});
    EXPECT_EQ(g_sleeps, std::vector<unsigned>{});

    EBOX_HANDLE *h9 = Host("RK1290", "0x9705");
    g_chip.failRead = false;
    g_chip.regs[18] = 0x00;
    g_chip.regs[20] = 0x2F;
    Clear();
    ASSERT_EQ(TARVEBox9705PowerControl(h9, 1), 1);
    EXPECT_EQ(g_chip.written, (Words{0xB00, 0x900, 0xB00, 0x1310, 0x1210, 0x1310, 0x1300, 0x1200, 0x1300}));
    EXPECT_EQ(g_sleeps, std::vector<unsigned>{5000});
    EXPECT_EQ(g_heldAtSleep, std::vector<bool>{true});
}

TEST_F(EBoxChip, BuzzerPulseAndPowerButtonLock)
{
    EBOX_HANDLE *h = Host("EX1230");
    g_chip.pins = {{3, 0x7C}, {4, 0x08}, {5, 0x10}};
    ASSERT_EQ(TARVEBox3xxxPsuBuzzerMute(h), 1);
    EXPECT_EQ(Outputs(), (Words{0x803F, 0xA03F, 0x803F}));
    EXPECT_EQ(g_sleeps, (std::vector<unsigned>{10, 10}));

    EBOX_HANDLE *h9 = Host("RK1290", "0x9705");
    g_chip.regs[17] = 0x9F;
    ASSERT_EQ(TARVEBox9705PsuBuzzerMute(h9), 1);
    EXPECT_EQ(std::vector<int>(g_chip.written.end() - 9, g_chip.written.end()),
              (Words{0x79F, 0x69F, 0x79F, 0x7BF, 0x6BF, 0x7BF, 0x79F, 0x69F, 0x79F}));
    EXPECT_EQ(g_chip.regs[17], 0x9F);

    // The button lock: the wanted state already set writes nothing, else one bit moves.
    EBOX_HANDLE *h3826 = Host("EX550", "0x3826");
    Clear();
    g_chip.is9705 = false;
    g_chip.pins = {{3, 0x7C}, {4, 0x08}, {5, 0x10}};
    EXPECT_EQ(TARVEBox3826PowerBtnDisableSet(h3826, 1), 1);
    EXPECT_EQ(Outputs(), Words{});
    ASSERT_EQ(TARVEBox3826PowerBtnDisableSet(h3826, 0), 1);
    EXPECT_EQ(Outputs(), Words{0x3F});

    g_chip.is9705 = true;
    g_chip.semId = h9->semId;
    g_chip.regs[20] = 0x2D;
    Clear();
    EXPECT_EQ(TARVEBox9705PowerBtnDisableSet(h9, 1), 1);
    EXPECT_EQ(g_chip.regs[20], 0x2D);
    EXPECT_EQ(g_chip.written.size(), 3u);  // the one read
    ASSERT_EQ(TARVEBox9705PowerBtnDisableSet(h9, 0), 1);
    EXPECT_EQ(g_chip.regs[20], 0x0D);
    EXPECT_EQ(g_chip.written.back(), 0x130D);
    EXPECT_EQ(TARVEBox9705IsPowerBtnDisabled(h9), 0);
}

TEST_F(EBoxChip, IdentityIsComparedWhole)
{
    EXPECT_STREQ(TARVEBox3xxxUniqueGet(Host("EX1230")), "Tarvonix-EX1230");
    EXPECT_STREQ(TARVEBox3xxxUniqueGet(Host("EX12")), EBOX_UNKNOWN_MODEL);
    EXPECT_STREQ(TARVEBox3xxxUniqueGet(Host("RK1290")), EBOX_UNKNOWN_MODEL);  // the other family's
    EXPECT_STREQ(TARVEBox9705UniqueGet(Host("RK1290", "0x9705")), "Tarvonix-RK1290");
    EXPECT_STREQ(TARVEBox9705UniqueGet(Host("RK1290rp2", "0x9705")), EBOX_UNKNOWN_MODEL);
    EBOX_HANDLE *h = Host("RK1290", "0x9705");
    snprintf(h->szInfoPath, sizeof(h->szInfoPath), "/nonexistent");
    TLIBCErrSetCode(0);
    EXPECT_STREQ(TARVEBox9705UniqueGet(h), EBOX_UNKNOWN_MODEL);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_EXEC);
}

int FailSignal(EBOX_HANDLE *) { return 0; }

TEST_F(EBoxChip, LockedReadTakesAndGivesBackTheHostLock)
{
    EBOX_HANDLE *h = Host("EX1230");
    g_chip.pins[5] = 0x24;
    int value = -1;
    ASSERT_EQ(TARVEBoxGPIOInfoGet(5, h, &value, 1), 1);
    EXPECT_EQ(value, 0x24);
    EXPECT_EQ(g_chip.heldAtWrite, std::vector<bool>{true});
    EXPECT_EQ(SemValue(h), 1);
    EXPECT_EQ(TARVEBoxGPIOInfoGet(0, h, &value, 1), 0);
    EXPECT_EQ(SemValue(h), 1);

    // A Signal that fails is logged; the read still counts.
    h->ops.Signal = FailSignal;
    ASSERT_EQ(TARVEBoxGPIOInfoGet(5, h, &value, 1), 1);
    EXPECT_TRUE(tarvtest::SyslogContains("Signal fail"));
    EXPECT_EQ(TARVEBox3xxxSignal(h), 1);
    EXPECT_EQ(SemValue(h), 1);
}

}  // namespace
