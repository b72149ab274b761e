/*
 * Runs the time zone calls, the daylight flag reader and the ntp.conf line editor against real
 * files at their system paths. The Zone fixture lays down four zone files, a zone list and the
 * info file, and hands the library a platform table with a recorder in it. A test then sets a zone
 * and compares the files left behind, the error code, the log and the recorded offsets. These
 * paths, the log and g_minutesWest are shared by the tests, so SetUp resets them and two tests
 * must not run side by side on one file system.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "io_faults.h"
#include "tarv/error.h"
#include "tarv/lock.h"
#include "tarv/platform.h"
#include "tarv/time.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::RemoveAll;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

namespace {

const std::string kZones = "/usr/share/zoneinfo";
const std::string kDir = TARV_ZONE_DIR;

// Offsets handed to the platform, in call order. They count minutes west of Greenwich, so a zone
// to the east is negative: Fiji at UTC+12 gives -720.
std::vector<int> g_minutesWest;
int RecordZone(int minutesWest)
{
    // Appending, not overwriting, lets a comparison with a one-element vector also prove that
    // there was just one call.
    g_minutesWest.push_back(minutesWest);
    return 0;
}

// Zones from Debian's tzdata under the appliance's names; tzlist knows Fiji and Berlin.
class Zone : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeDirs(kDir + "/Sub");
        for (const auto &[name, source] : std::vector<std::pair<std::string, std::string>>{
                 {"Fiji", "Pacific/Fiji"}, {"Tokyo", "Asia/Tokyo"}, {"Berlin", "Europe/Berlin"}, {"Dubai", "Asia/Dubai"}}) {
            const std::string data = ReadFile(kZones + "/" + source);
            // A fatal failure here keeps the test body from running, so a machine without tzdata
            // fails with the source's name and not with odd file differences.
            ASSERT_FALSE(data.empty()) << source;
            WriteFile(kDir + "/" + name, data);
        }
        WriteFile(kDir + "/Sub/inner", "x");
        // Tokyo and Dubai are left out on purpose: setting them must work without a short name.
        WriteFile(TARV_ZONE_LIST, "Fiji=FJT-12\nBerlin=CET-1CEST\n");
        WriteFile("/etc/tarvinfo.conf", "hostname=\"nas\"\ntimezone=\"Europe/Oslo\"\n");
        RemoveAll("/etc/sysconfig");
        MakeDirs("/etc/sysconfig");
        unlink(TARV_LOCALTIME);
        unlink(TARV_TZ_FILE);
        TARV_PLATFORM platform{};
        platform.timeZoneSet = RecordZone;
        TARVPlatformSet(&platform);
        g_minutesWest.clear();
        tarvtest::SyslogClear();
    }
    void TearDown() override { TARVPlatformSet(nullptr); }

    // Every file the setter writes, to see that a refusal changed none.
    std::vector<std::string> Snapshot()
    {
        // A missing file gets a marker of its own, so a refusal that creates an empty file still
        // shows up as a change.
        std::vector<std::string> out;
        for (const char *path : {TARV_LOCALTIME, TARV_TZ_FILE, TARV_CLOCK_CONF, "/etc/tarvinfo.conf"})
            out.push_back(Exists(path) ? ReadFile(path) : std::string("<none>"));
        return out;
    }
};

// The zone directory has no Kwajalein file. The setter takes the name as Fiji and every output
// carries Fiji, including what the getter returns.
TEST_F(Zone, KwajaleinIsSetAsFiji)
{
    ASSERT_EQ(TARVZoneSet("Kwajalein"), 1);
    EXPECT_EQ(ReadFile(TARV_LOCALTIME), ReadFile(kDir + "/Fiji"));
    EXPECT_EQ(ReadFile("/etc/tarvinfo.conf"), "hostname=\"nas\"\ntimezone=\"Fiji\"\n");
    // The UTC line holds the zone's daylight flag, which is why the flag reader below gives 1.
    EXPECT_EQ(ReadFile(TARV_CLOCK_CONF), "ZONE=Timezone/Fiji\nUTC=true\nARC=false\n");
    EXPECT_EQ(ReadFile(TARV_TZ_FILE), "FJT-12\n");
    EXPECT_EQ(g_minutesWest, std::vector<int>{-720});
    struct stat st;
    ASSERT_EQ(stat(TARV_LOCALTIME, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(Exists(TARV_CLOCK_CONF_TMP));

    int flag = -1;
    ASSERT_EQ(TARVZoneIsDayLightSaving(&flag), 0);
    EXPECT_EQ(flag, 1);
    char zone[256];
    int length = 0;
    ASSERT_EQ(TARVZoneGet(zone, sizeof(zone), &length), 0);
    EXPECT_STREQ(zone, "Fiji");
    // The length counts the ending NUL: four letters and one.
    EXPECT_EQ(length, 5);
}

// Sets two zones with opposite flags in a row, so a flag or offset left over from the first zone,
// or taken from the TZ variable, gives a wrong second result.
TEST_F(Zone, ClockFileCarriesTheNewZonesDaylightFlag)
{
    struct Case {
        const char *name;
        bool tzVariable;
        const char *first, *second;
        const char *utc;
        // Standard time counts, whatever the season: Berlin at UTC+1 gives -60, Dubai at UTC+4
        // gives -240.
        int minutesWest;
    } cases[] = {
        {"Dubai then Berlin", false, "Dubai", "Berlin", "true", -60},
        {"Berlin then Dubai", false, "Berlin", "Dubai", "false", -240},
        {"Dubai then Berlin under TZ=UTC", true, "Dubai", "Berlin", "true", -60},
        {"Berlin then Dubai under TZ=UTC", true, "Berlin", "Dubai", "false", -240},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tzVariable) {
            // The variable stays set after its case, so the cases without it must come first in
            // the table.
            setenv("TZ", "UTC", 1);
            tzset();
        }
        ASSERT_EQ(TARVZoneSet(c.first), 1);
        // Drops the first zone's offset, leaving only the second call's to compare.
        g_minutesWest.clear();
        ASSERT_EQ(TARVZoneSet(c.second), 1);
        EXPECT_EQ(ReadFile(TARV_CLOCK_CONF), std::string("ZONE=Timezone/") + c.second + "\nUTC=" + c.utc +
                                                 "\nARC=false\n");
        EXPECT_EQ(g_minutesWest, std::vector<int>{c.minutesWest});
    }
}

TEST_F(Zone, ZoneWithoutShortNameLeavesTZAlone)
{
    WriteFile(TARV_TZ_FILE, "OLD\n");
    ASSERT_EQ(TARVZoneSet("Tokyo"), 1);
    EXPECT_EQ(ReadFile(TARV_TZ_FILE), "OLD\n");
    EXPECT_EQ(ReadFile(TARV_LOCALTIME), ReadFile(kDir + "/Tokyo"));
    // Its daylight flag is whatever this C library reads from the zone file.
    EXPECT_EQ(ReadFile(TARV_CLOCK_CONF).rfind("ZONE=Timezone/Tokyo\nUTC=", 0), 0u);
    EXPECT_TRUE(SyslogContains("Failed to get the short zone [Tokyo] from [/usr/share/zoneinfo/Timezone/tzlist]"));
}

// The old contents are written before the snapshot, so the comparison covers files with known text
// and not just missing ones.
TEST_F(Zone, RefusedNamesChangeNothing)
{
    WriteFile(TARV_LOCALTIME, "old zone");
    WriteFile(TARV_TZ_FILE, "OLD\n");
    WriteFile(TARV_CLOCK_CONF, "ZONE=Timezone/Old\nUTC=false\nARC=false\n");
    const std::vector<std::string> before = Snapshot();
    // A directory, paths that climb with "..", an absolute path, a name with a line break, an
    // absent file and an empty name. "Sub/../Fiji" does lead to a real zone file and is still
    // refused; a line break would split the lines of the files the name is written to.
    for (const char *zone : {"Sub", "../Fiji", "Sub/../Fiji", "/etc/shadow", "Fi\nji", "Absent", ""}) {
        SCOPED_TRACE(zone);
        EXPECT_EQ(TARVZoneSet(zone), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(Snapshot(), before);
    }
    EXPECT_TRUE(SyslogContains("TARVZoneSet("));
    EXPECT_TRUE(SyslogContains("): stat [/usr/share/zoneinfo/Timezone/Sub] failed"));
    EXPECT_EQ(TARVZoneSet(nullptr), -1);
    EXPECT_TRUE(SyslogContains("): szZone input null"));
    // No refusal may reach the platform either.
    EXPECT_TRUE(g_minutesWest.empty());
}

TEST_F(Zone, LinkAtLocaltimeIsReplacedNotFollowed)
{
    // Read before the call, since writing through the link would overwrite this zone file with
    // Berlin's data.
    const std::string tokyo = ReadFile(kDir + "/Tokyo");
    ASSERT_EQ(symlink((kDir + "/Tokyo").c_str(), TARV_LOCALTIME), 0);
    ASSERT_EQ(TARVZoneSet("Berlin"), 1);
    EXPECT_EQ(ReadFile(kDir + "/Tokyo"), tokyo);
    struct stat st;
    // lstat looks at the entry itself; stat would follow a link and report a regular file in
    // either case.
    ASSERT_EQ(lstat(TARV_LOCALTIME, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFile(TARV_LOCALTIME), ReadFile(kDir + "/Berlin"));
}

TEST_F(Zone, FailedClockRenameFails)
{
    // rename cannot put a regular file over a directory, so this makes the last step of writing
    // the clock file fail. The temporary file must be gone afterwards and the platform not called.
    MakeDirs(std::string(TARV_CLOCK_CONF) + "/inner");
    EXPECT_EQ(TARVZoneSet("Berlin"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_RENAME);
    EXPECT_FALSE(Exists(TARV_CLOCK_CONF_TMP));
    EXPECT_TRUE(g_minutesWest.empty());
}

// Each failure in writing "/etc/TZ" or the clock file out logs its own step; "/etc/TZ"
// only logs, the clock file fails the call. Either file stays as it was.
TEST_F(Zone, FailedWritesOfTheZoneFilesLogTheirStep)
{
    const struct {
        const char *what;
        tarvtest::IoCall call;
        // The path with a dot added aims the fault at the temporary file beside the target, not at
        // the target itself.
        std::string prefix;
        int result;
        const char *message;
    } cases[] = {
        {"/etc/TZ not synced", tarvtest::IoCall::kFsync, std::string(TARV_TZ_FILE) + ".", 1, "): fsync failed"},
        {"/etc/TZ not closed", tarvtest::IoCall::kFclose, std::string(TARV_TZ_FILE) + ".", 1, "): fclose failed"},
        {"clock not synced", tarvtest::IoCall::kFsync, std::string(TARV_CLOCK_CONF_TMP) + ".", -1, "): fsync failed"},
        {"clock not closed", tarvtest::IoCall::kFclose, std::string(TARV_CLOCK_CONF_TMP) + ".", -1,
         "): fclose failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(TARV_TZ_FILE, "OLD\n");
        WriteFile(TARV_CLOCK_CONF, "ZONE=Timezone/Tokyo\n");
        tarvtest::SyslogClear();
        {
            // The fault lasts only for this block, so the checks below read files normally. One
            // hit proves that the failure really took place.
            tarvtest::IoFault fault(c.call, c.prefix);
            EXPECT_EQ(TARVZoneSet("Berlin"), c.result);
            EXPECT_EQ(fault.Hits(), 1);
        }
        const bool tz = c.result == 1;
        // In the clock cases "/etc/TZ" already has its new text: it is written before the clock
        // file and is not rolled back when that fails.
        EXPECT_EQ(ReadFile(TARV_TZ_FILE), tz ? "OLD\n" : "CET-1CEST\n");
        if (tz) {
            EXPECT_EQ(ReadFile(TARV_CLOCK_CONF).rfind("ZONE=Timezone/Berlin\n", 0), 0u);
        } else {
            EXPECT_EQ(ReadFile(TARV_CLOCK_CONF), "ZONE=Timezone/Tokyo\n");
        }
        // One single message must both start with the setter's name and end with the failed step.
        // The size test comes first because the subtraction is unsigned: a bare "TARVZoneSet(" has
        // 12 characters, and 12 minus the 15 of "): fsync failed" would wrap round.
        bool logged = false;
        for (const std::string &m : tarvtest::SyslogMessages()) {
            logged = logged || (m.rfind("TARVZoneSet(", 0) == 0 && m.size() > strlen(c.message) &&
                                m.compare(m.size() - strlen(c.message), std::string::npos, c.message) == 0);
        }
        EXPECT_TRUE(logged);
        EXPECT_FALSE(SyslogContains("fflush failed"));
    }
}

TEST_F(Zone, ZoneGetReportsTheLengthItNeeds)
{
    int length = 0;
    // A null buffer of size 0 asks for the length alone; null with any other size, as 4 below, is
    // a bad parameter.
    ASSERT_EQ(TARVZoneGet(nullptr, 0, &length), 0);
    // "Europe/Oslo" has 11 characters, plus the NUL.
    EXPECT_EQ(length, 12);
    char small[4];
    // Reset so that the 12 below can only come from the failing call.
    length = 0;
    EXPECT_EQ(TARVZoneGet(small, sizeof(small), &length), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    EXPECT_EQ(length, 12);
    char exact[12];
    ASSERT_EQ(TARVZoneGet(exact, sizeof(exact), &length), 0);
    EXPECT_STREQ(exact, "Europe/Oslo");
    EXPECT_EQ(TARVZoneGet(nullptr, 4, &length), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVZoneGet(exact, sizeof(exact), nullptr), -1);

    WriteFile("/etc/tarvinfo.conf", "hostname=\"nas\"\n");
    EXPECT_EQ(TARVZoneGet(exact, sizeof(exact), &length), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    EXPECT_EQ(length, 0);
}

// A child process takes the lock and holds it while the parent calls. One pipe tells the parent
// that the lock is held, the other tells the child to leave.
TEST_F(Zone, ZoneGetWaitsForAWritersLockAndGivesUp)
{
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        // The child must drop its own write end, or its read on this pipe would never see the end
        // of file.
        close(release[1]);
        char c = 0;
        if (TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_EX, 1) != 0 || write(ready[1], "l", 1) != 1)
            _exit(1);
        (void)!read(release[0], &c, 1);  // held until the parent is done
        // _exit skips the exit handlers and buffers inherited from the parent, which would
        // otherwise run or print twice.
        _exit(0);
    }
    // With this end closed, a child that dies before writing gives the read below an end of file
    // instead of a hang.
    close(ready[1]);
    close(release[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    int length = 0;
    char zone[64];
    {
        // Each call tries for its five seconds, then gives up.
        tarvtest::PausesPassAtOnce clock;
        EXPECT_EQ(TARVZoneGet(zone, sizeof(zone), &length), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LOCK);
        EXPECT_EQ(clock.Total(), std::chrono::seconds(5));
        clock.Clear();
        EXPECT_EQ(TARVZoneSet("Berlin"), -1);
        EXPECT_EQ(clock.Total(), std::chrono::seconds(5));
    }
    EXPECT_TRUE(SyslogContains("TARVZoneSet(") && SyslogContains("): lock file failed"));
    // Closing the last write end ends the child's read, and so releases the lock.
    close(release[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(Exists(TARV_CLOCK_CONF));
}

TEST_F(Zone, DaylightFlagOfTheClockFile)
{
    struct Case {
        const char *text;
        int ret, flag;
    } cases[] = {
        {"ZONE=Timezone/Fiji\nUTC=TRUE\nARC=false\n", 0, 1},
        {"UTC=true\n", 0, 1},
        {"UTC=false\n", 0, 0},
        {"UTC=1\n", 0, 0},
        {"ZONE=Timezone/Fiji\n", -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(TARV_CLOCK_CONF, c.text);
        // Starts at -1 to show that the flag is written even when the call fails: a file without a
        // UTC line gives -1 and flag 0.
        int flag = -1;
        EXPECT_EQ(TARVZoneIsDayLightSaving(&flag), c.ret);
        EXPECT_EQ(flag, c.flag);
    }
    EXPECT_TRUE(SyslogContains("TARVZoneIsDayLightSaving: fail to get UTC"));
    EXPECT_EQ(TARVZoneIsDayLightSaving(nullptr), -1);
    EXPECT_TRUE(SyslogContains("TARVZoneIsDayLightSaving: parameter error"));
}

TEST(NtpConf, LinesAreReplacedAppendedAndRemovedByKey)
{
    const std::string longLine = "server " + std::string(193, 'a');  // 200 characters
    WriteFile(TARV_NTP_CONF,
              "# driftfile /old\n"
              "driftfile /var/lib/ntp/drift\n"
              "logfile /var/log/ntp\n"
              "driftfile /second\n" +
                  longLine + "\n");
    // A null line removes the first line with that key. The commented line does not count as one,
    // and the second driftfile line stays.
    ASSERT_EQ(TARVNtpConfUpdate("driftfile", nullptr), 0);
    EXPECT_EQ(ReadFile(TARV_NTP_CONF), "# driftfile /old\nlogfile /var/log/ntp\ndriftfile /second\n" + longLine + "\n");

    // The server line is replaced where it stands, the missing fudge line is added at the end, and
    // removing a key that is not there succeeds without a change.
    ASSERT_EQ(TARVNtpConfUpdate("server", "server pool.ntp.org prefer"), 0);
    ASSERT_EQ(TARVNtpConfUpdate("fudge", "fudge 127.127.1.0 stratum 10"), 0);
    ASSERT_EQ(TARVNtpConfUpdate("includefile /etc/ntp.conf.pool", nullptr), 0);
    const std::string expected =
        "# driftfile /old\nlogfile /var/log/ntp\ndriftfile /second\nserver pool.ntp.org prefer\n"
        "fudge 127.127.1.0 stratum 10\n";
    EXPECT_EQ(ReadFile(TARV_NTP_CONF), expected);

    // A line break in the new line would put a second directive into the file, so it is refused.
    EXPECT_EQ(TARVNtpConfUpdate("server", "server a\nrestrict default"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVNtpConfUpdate(nullptr, "x"), -1);
    EXPECT_EQ(ReadFile(TARV_NTP_CONF), expected);

    unlink(TARV_NTP_CONF);
    // A directory in the file's place makes the update fail.
    MakeDirs(TARV_NTP_CONF);
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVNtpConfUpdate("server", "server a"), -1);
    EXPECT_TRUE(SyslogContains("Failed to set line in ntp.conf (0x"));
    EXPECT_TRUE(SyslogContains("time_update_conf.cpp ("));
}

}  // namespace
