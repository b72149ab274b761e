// The power-on alarm and the EuP mode over a fake board device, and board commands over
// a pseudo-terminal standing in for the board's serial port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "sched_clock.h"
#include "power_fake_board.h"
#include "tarv/power.h"
#include "tarv_test.h"

using namespace powertest;
using tarvtest::MakeDirs;
using tarvtest::WriteFile;

namespace {

// The time FixedNow hands to the code under test. It is a global because FixedNow is a plain
// function and can carry no state of its own; Zone sets it before installing the clock.
time_t g_now = 0;
time_t FixedNow() { return g_now; }

// 2026-01-05 is a Monday; 2026-07-06 a Monday in summer.
time_t Utc(int year, int month, int day, int hour, int minute)
{
    // Years in struct tm count from 1900 and months from 0, so 2026-01-05 goes in as 126, 0, 5.
    // timegm reads the fields as UTC whatever TZ holds, so a case's time does not depend on the
    // zone an earlier case left behind.
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return timegm(&tm);
}

// Gives each test a freshly reset fake board and a configuration that turns wake-on-lan off and
// does not mention the serial port, so board commands go through the driver.
class PowerAlarm : public testing::Test {
protected:
    void SetUp() override
    {
        InstallBoard();
        MakeDirs("/etc.defaults");
        WriteFile("/etc.defaults/tarvinfo.conf", "support_wol=no\n");
    }
    void TearDown() override
    {
        // The clock, the platform hooks and TZ belong to the whole process, so they are taken back
        // here even when a test failed halfway. tzset is needed after unsetenv for the C library
        // to drop the zone it had loaded.
        tarv::sched::ClockSet(nullptr);
        TARVPlatformSet(nullptr);
        unsetenv("TZ");
        tzset();
    }
};

void Zone(const char *tz, time_t now)
{
    // POSIX zone strings count westward: "UTC-8" is eight hours ahead of UTC and "NST+3:30" three
    // and a half behind. tzset makes the new value take effect at once, also for calls such as
    // localtime_r that need not reread TZ.
    setenv("TZ", tz, 1);
    tzset();
    g_now = now;
    tarv::sched::ClockSet(FixedNow);
}

TEST_F(PowerAlarm, LocalTimesGoToTheBoardInUtc)
{
    struct Case {
        const char *tz;
        time_t now;
        uint8_t minute, hour, mask;
        uint8_t wantMinute, wantHour, wantMask;
    };
    // Bit 0 of the mask is Sunday and bit 6 Saturday, so a conversion that crosses midnight must
    // rotate the mask along with the hour. Saturday 23:45 plus 3:30 is 27:15, which becomes 03:15
    // with 0x40 wrapping round to 0x01. The July row has a two-hour offset, taking 08:00 to 06:00.
    // A mask of 127 holds all seven days and rotates onto itself.
    const time_t winter = Utc(2026, 1, 5, 12, 0);
    const Case cases[] = {
        {"UTC-8", winter, 30, 7, 0x02, 30, 23, 0x01},            // Monday 07:30 -> Sunday 23:30
        {"IST-5:30", winter, 10, 7, 0x02, 40, 1, 0x02},          // same day
        {"NST+3:30", winter, 45, 23, 0x40, 15, 3, 0x01},         // Saturday -> Sunday
        {"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2026, 7, 6, 12, 0), 0, 8, 0x02, 0, 6, 0x02},
        {"UTC-8", winter, 30, 7, 127, 30, 23, 127},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tz);
        // The fixture's board is shared by all rows, so the requests of the row before must go or
        // the size checks below would count them too.
        TheBoard().requests.clear();
        Zone(c.tz, c.now);
        TARV_POWERON_ALARM in = {};
        in.count = 1;
        in.enabled = 1;
        in.entry[0][0] = c.minute;
        in.entry[0][1] = c.hour;
        in.entry[0][2] = c.mask;
        ASSERT_EQ(TARVAutoPowerOnHWSet(&in), 0);
        const auto alarms = RequestsOf(TARV_IOCTL_POWERON_ALARM);
        ASSERT_EQ(alarms.size(), 1u);
        const TARV_POWERON_ALARM out = AlarmOf(alarms[0]);
        EXPECT_EQ(out.count, 1);
        EXPECT_EQ(out.enabled, 1);
        EXPECT_EQ(out.entry[0][0], c.wantMinute);
        EXPECT_EQ(out.entry[0][1], c.wantHour);
        EXPECT_EQ(out.entry[0][2], c.wantMask);
        // An enabled alarm is followed by one board command that switches the alarm on.
        const auto cmds = RequestsOf(TARV_IOCTL_BOARD_COMMAND);
        ASSERT_EQ(cmds.size(), 1u);
        EXPECT_EQ(CommandOf(cmds[0]).code, TARV_BOARD_CMD_ALARM_ON);
    }
}

TEST_F(PowerAlarm, NoEnabledEntryGoesOverUnconverted)
{
    Zone("UTC-8", Utc(2026, 1, 5, 12, 0));
    // The top byte of the packed number is 0, so this Monday 07:30 entry is disabled and must not
    // be counted.
    WriteFile("/etc/power_sched.conf", "[Power On schedule]\n" + std::to_string((2 << 16) | (7 << 8) | 30) +
                                           "\n[Power Off schedule]\n");
    ASSERT_EQ(TARVAutoPowerOnSet(), 0);
    const auto alarms = RequestsOf(TARV_IOCTL_POWERON_ALARM);
    ASSERT_EQ(alarms.size(), 1u);
    const TARV_POWERON_ALARM out = AlarmOf(alarms[0]);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.enabled, 0);
    // Past the first eight bytes the record must be all zero. Had the disabled entry been
    // converted or copied along, its hour, minute or mask would show here.
    for (size_t i = 8; i < alarms[0].bytes.size(); ++i)
        ASSERT_EQ(alarms[0].bytes[i], 0) << i;
    // With nothing enabled the alarm is still sent, as an empty one, and the command after it
    // switches the alarm off.
    const auto cmds = RequestsOf(TARV_IOCTL_BOARD_COMMAND);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(CommandOf(cmds[0]).code, TARV_BOARD_CMD_ALARM_OFF);
}

TEST_F(PowerAlarm, OutOfRangeEntriesAreNotSent)
{
    Zone("UTC-8", Utc(2026, 1, 5, 12, 0));
    // Hour byte 200, then a good Monday 07:30.
    WriteFile("/etc/power_sched.conf", "[Power On schedule]\n" + std::to_string((1 << 24) | (2 << 16) | (200 << 8)) +
                                           "\n19007262\n");
    ASSERT_EQ(TARVAutoPowerOnSet(), 0);
    auto alarms = RequestsOf(TARV_IOCTL_POWERON_ALARM);
    ASSERT_EQ(alarms.size(), 1u);
    TARV_POWERON_ALARM out = AlarmOf(alarms[0]);
    // The bad entry leaves no gap: the good one moves into slot 0, where 07:30 at eight hours
    // ahead reads as hour 23.
    EXPECT_EQ(out.count, 1);
    EXPECT_EQ(out.entry[0][1], 23);

    // The same straight into the conversion.
    TheBoard().requests.clear();
    // This skips the file reader, so the conversion has to refuse hour 200 by itself. The call
    // still succeeds and sends an alarm, with a count of 0.
    TARV_POWERON_ALARM in = {};
    in.count = 1;
    in.enabled = 1;
    in.entry[0][1] = 200;
    in.entry[0][2] = 0x7F;
    ASSERT_EQ(TARVAutoPowerOnHWSet(&in), 0);
    alarms = RequestsOf(TARV_IOCTL_POWERON_ALARM);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(AlarmOf(alarms[0]).count, 0);
}

TEST_F(PowerAlarm, FailuresStopBeforeTheBoard)
{
    // An unreadable list sends nothing at all.
    MakeDirs("/etc/power_sched.conf");
    EXPECT_EQ(TARVAutoPowerOnSet(), -1);
    EXPECT_TRUE(TheBoard().requests.empty());
    // A refused alarm sends no command.
    TheBoard().failAlarm = true;
    TARV_POWERON_ALARM in = {};
    EXPECT_EQ(TARVAutoPowerOnHWSet(&in), -1);
    EXPECT_TRUE(RequestsOf(TARV_IOCTL_BOARD_COMMAND).empty());
    EXPECT_EQ(TARVAutoPowerOnHWSet(nullptr), -1);
}

TEST_F(PowerAlarm, EupDecisionTable)
{
    struct Case {
        const char *what;
        int state;
        bool wol;
        bool enabledEntry;
        int want;  // -1: no Super I/O access
    };
    // The setting rows turn on the bits 0x12, giving 0xA5 | 0x12 = 0xB7; the clearing rows turn
    // them off. 0xA5 has both bits clear already, so a clearing row expects 0xA5 to be written
    // back unchanged. The third row shows that state 0 sets the bits even though an enabled entry
    // exists.
    const Case cases[] = {
        {"state 2 leaves it alone", 2, true, true, -1},
        {"wake-on-lan on eth1 clears", 1, true, false, 0xA5 & 0xED},
        {"state 0 sets", 0, false, true, 0xA5 | 0x12},
        {"state 1 with an enabled entry clears", 1, false, true, 0xA5 & 0xED},
        {"state 1 without one sets", 1, false, false, 0xA5 | 0x12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new board per row drops the recorded requests and writes of the row before.
        InstallBoard();
        TheBoard().eupState = c.state;
        TheBoard().superio = 0xA5;
        // Two ports are needed for eth1 to be looked at, as eth0 has wake-on-lan off. The per-port
        // options stay the same in each row; support_wol alone decides whether they count.
        WriteFile("/proc/sys/kernel/tarv_internal_netif_num", "2\n");
        WriteFile("/etc.defaults/tarvinfo.conf", std::string("support_wol=") + (c.wol ? "yes" : "no") + "\n");
        WriteFile("/etc/tarvinfo.conf", "eth0_wol_options=d\neth1_wol_options=g\n");
        WriteFile("/etc/power_sched.conf", std::string("[Power On schedule]\n") +
                                               std::to_string(((c.enabledEntry ? 1 : 0) << 24) | (2 << 16) | (7 << 8)) +
                                               "\n");
        ASSERT_EQ(TARVModifyEupStatus(), 0);
        if (c.want < 0) {
            EXPECT_TRUE(RequestsOf(TARV_IOCTL_SUPERIO_READ).empty());
            EXPECT_TRUE(TheBoard().superioWritten.empty());
            continue;
        }
        const auto reads = RequestsOf(TARV_IOCTL_SUPERIO_READ);
        ASSERT_EQ(reads.size(), 1u);
        // The fake copies the record before it fills in the value, so these are the bytes as the
        // caller sent them.
        EXPECT_EQ(reads[0].bytes[0], 4);
        EXPECT_EQ(reads[0].bytes[1], 0xFA);
        ASSERT_EQ(TheBoard().superioWritten.size(), 1u);
        EXPECT_EQ(TheBoard().superioWritten[0], c.want);
    }
}

TEST_F(PowerAlarm, LanPortCount)
{
    // The kernel's number wins when it is positive. At 0 the count falls back to maxlanport, and
    // to 1 when that is not set either, as in the file SetUp wrote.
    WriteFile("/proc/sys/kernel/tarv_internal_netif_num", "4\n");
    EXPECT_EQ(EupLanPortCountGet(), 4);
    WriteFile("/proc/sys/kernel/tarv_internal_netif_num", "0\n");
    EXPECT_EQ(EupLanPortCountGet(), 1);
    WriteFile("/etc.defaults/tarvinfo.conf", "maxlanport=3\n");
    EXPECT_EQ(EupLanPortCountGet(), 3);
    EXPECT_EQ(TLIBNetWOLIsEnabled(nullptr), 0);
}

TEST_F(PowerAlarm, BoardCommandThroughTheDriver)
{
    // The text is longer than the record's data field. The 'y' at index 126 is the last character
    // that fits before the NUL at 127, so a cut one short would show. The length field still
    // carries the caller's 300.
    std::string data(300, 'x');
    data[126] = 'y';
    ASSERT_EQ(TARVBoardCommandSend(0x1234, 300, data.data()), 0);
    const auto cmds = RequestsOf(TARV_IOCTL_BOARD_COMMAND);
    ASSERT_EQ(cmds.size(), 1u);
    const TARV_BOARD_COMMAND c = CommandOf(cmds[0]);
    EXPECT_EQ(c.code, 0x1234);
    EXPECT_EQ(c.length, 300);
    EXPECT_EQ(std::string(c.data, 127), data.substr(0, 127));
    EXPECT_EQ(c.data[127], '\0');
    // Data missing for a positive length is an error, while a negative length succeeds without
    // sending. The count of one request at the end proves that neither reached the driver.
    EXPECT_EQ(TARVBoardCommandSend(0x5700, 3, nullptr), -1);
    EXPECT_EQ(TARVBoardCommandSend(0x5700, -1, "x"), 0);
    EXPECT_EQ(RequestsOf(TARV_IOCTL_BOARD_COMMAND).size(), 1u);
}

// The serial port is a pseudo-terminal whose slave stands at "/dev/ttyS1".
class PowerUart : public PowerAlarm {
protected:
    void SetUp() override
    {
        // The base goes first because it writes a configuration of its own, which the next line
        // replaces with one that selects the serial port. A failed ASSERT here skips the test
        // body, but TearDown still runs.
        PowerAlarm::SetUp();
        WriteFile("/etc.defaults/tarvinfo.conf", "supportuart2=yes\n");
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        const char *slave = ptsname(master_);
        ASSERT_NE(slave, nullptr);
        unlink("/dev/ttyS1");
        ASSERT_EQ(symlink(slave, "/dev/ttyS1"), 0);
        // Kept open so the line does not hang up between commands.
        slave_ = open(slave, O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        struct termios tio;
        ASSERT_EQ(tcgetattr(slave_, &tio), 0);
        // Echo, line mode and signals are switched on so that the later check for c_lflag == 0
        // proves that the command path cleared them.
        tio.c_lflag |= ECHO | ICANON | ISIG;
        ASSERT_EQ(tcsetattr(slave_, TCSANOW, &tio), 0);
    }
    void TearDown() override
    {
        close(slave_);
        close(master_);
        PowerAlarm::TearDown();
    }
    // Collects what was written to the slave side, as seen from the master. It returns once 200 ms
    // pass with nothing new, so an empty result means silence for that long.
    std::string Drain()
    {
        std::string out;
        struct pollfd p = {master_, POLLIN, 0};
        while (poll(&p, 1, 200) == 1 && (p.revents & POLLIN)) {
            char buf[64];
            const ssize_t n = read(master_, buf, sizeof(buf));
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    int master_ = -1;
    int slave_ = -1;
};

TEST_F(PowerUart, CommandsAndLineSettings)
{
    ASSERT_EQ(TARVBoardCommandSend(0x5700, 0, nullptr), 0);
    EXPECT_EQ(Drain(), "s");
    struct termios tio;
    // Line settings belong to the terminal and not to a descriptor, so the slave_ descriptor held
    // by the fixture sees what the command path set through its own.
    ASSERT_EQ(tcgetattr(slave_, &tio), 0);
    EXPECT_EQ(cfgetispeed(&tio), B9600);
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_lflag, 0u);

    ASSERT_EQ(TARVBoardCommandSend(0x5206, 0, nullptr), 0);
    EXPECT_EQ(Drain(), "LA2");
    ASSERT_EQ(TARVBoardCommandSend(0x0905, 0, nullptr), 0);
    EXPECT_EQ(Drain(), ";");
    // This code gives a single NUL byte. The expected string is built with a length, since a "\0"
    // literal would be taken as empty.
    ASSERT_EQ(TARVBoardCommandSend(0x7777, 0, nullptr), 0);
    EXPECT_EQ(Drain(), std::string(1, '\0'));
    // The serial path carries no data, and nothing goes to the driver.
    EXPECT_TRUE(RequestsOf(TARV_IOCTL_BOARD_COMMAND).empty());
}

TEST_F(PowerUart, PauseBeforeTheSlowCommand)
{
    // The steady clock does not jump when the system time is changed, so the lower bound on the
    // pause holds.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(TARVBoardCommandSend(0x5301, 0, nullptr), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
    EXPECT_EQ(Drain(), "3");
}

TEST_F(PowerUart, MissingPortFails)
{
    // Only the link goes; the terminal behind it stays open for TearDown to close. Error 2 in the
    // log is ENOENT.
    ASSERT_EQ(unlink("/dev/ttyS1"), 0);
    EXPECT_EQ(TARVBoardCommandSend(0x5700, 0, nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("open uart2 error, error=(2)"));
}

}  // namespace
