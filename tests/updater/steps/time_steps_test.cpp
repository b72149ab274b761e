/*
 * Checks the steps that carry NTP, crontab and time zone settings over an upgrade, first by direct
 * calls and at the end through the updater program. Direct zone calls reach a recorder installed
 * as the platform's time zone hook. The program runs as a separate process where that hook does
 * not exist, so a preloaded settimeofday writes to "/tmp/kernel-tz" instead. The steps work on the
 * real files under /etc, which the tests fill beforehand and compare as whole texts.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "tarv/crontab.h"
#include "tarv/error.h"
#include "tarv/platform.h"
#include "tarv/time.h"
#include "tarv_test.h"
#include "updater/config_steps.h"

namespace {

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::RemoveAll;
using tarvtest::RunOptions;
using tarvtest::RunResult;
using tarvtest::SyslogClear;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

const char kInfo[] = "/etc/tarvinfo.conf";
const char kCrontab[] = "/etc/crontab";
const char kPool[] = "/etc/ntp.conf.pool";

// Runs a step with a time bound, so that a loop that never ends fails the test.
int Bounded(int (*step)(void))
{
    // The async policy forces a thread of its own. A deferred task would not start until get, and
    // wait_for could not time it.
    auto done = std::async(std::launch::async, step);
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the step did not end";
        // Returning is no way out here: the destructor of a future from std::async waits for its
        // task, so a step that loops would hang the test after all. Ending the process also drops
        // the tests still to come.
        std::_Exit(1);
    }
    return done.get();
}

// A file made read-only by a bind mount of itself: rewrites cannot rename over it.
struct ReadOnlyFile {
    // Keeps the pointer and not a copy of the path, so the string must outlive the object.
    explicit ReadOnlyFile(const char *path) : path_(path)
    {
        EXPECT_EQ(mount(path, path, nullptr, MS_BIND, nullptr), 0);
        // A bind mount ignores the read-only flag when it is made, so a second call has to remount
        // it.
        EXPECT_EQ(mount("", path, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    ~ReadOnlyFile() { umount(path_); }
    const char *path_;
};

// ---- UpdateNtpConf

TEST(UpdateNtpConf, KeepsOnePreferredServerAndIsStableOnASecondRun)
{
    const std::string longPrefer = "server " + std::string(186, 'p') + " prefer";  // 200 characters
    // The servers are reduced to one, which is marked and put at the end: the preferred one if
    // there is one, else the first, else 127.127.1.0. If a preferred line exists but is too long
    // to read, nothing is dropped, since the user's choice would be lost.
    struct Case {
        const char *name;
        std::string before;
        std::string after;
        // False only for the two driftfile lines: the first run removes /a and leaves /b, and a
        // second run would remove /b too.
        bool stable = true;  // a second run gives the same file
    } cases[] = {
        {"servers a and b", "server a\nrestrict default\nserver b\n", "restrict default\nserver a prefer\n"},
        {"no server", "restrict default\n", "restrict default\nserver 127.127.1.0 prefer\n"},
        {"a preferred server", "server x prefer\nserver y\n", "server x prefer\n"},
        {"two driftfile lines", "driftfile /a\nserver s prefer\ndriftfile /b\n", "driftfile /b\nserver s prefer\n",
         false},
        {"logfile and fudge", "logfile /var/log/ntp\nfudge 127.127.1.0 stratum 10\nserver s\n", "server s prefer\n"},
        {"an unreadable preferred line keeps the servers", "server a\n" + longPrefer + "\nserver b\n",
         "server a\n" + longPrefer + "\nserver b\n"},
        {"comments are not servers", "# server old\nserver a\n", "# server old\nserver a prefer\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(TARV_NTP_CONF, c.before);
        SyslogClear();
        EXPECT_EQ(Bounded(UpdateNtpConf), 0);
        EXPECT_EQ(ReadFile(TARV_NTP_CONF), c.after);
        if (!c.stable)
            continue;  // each run takes the first of the lines left
        // The second run starts from the first one's output, so a server already marked must be
        // neither marked again nor lost.
        EXPECT_EQ(Bounded(UpdateNtpConf), 0);
        EXPECT_EQ(ReadFile(TARV_NTP_CONF), c.after);
    }
    SyslogClear();
    WriteFile(TARV_NTP_CONF, "server a\n" + longPrefer + "\n");
    EXPECT_EQ(Bounded(UpdateNtpConf), 0);
    EXPECT_TRUE(SyslogContains("updater_lib:"));
    EXPECT_TRUE(SyslogContains("Failed to get prefer line in /etc/ntp.conf.[0x0100 "));
}

TEST(UpdateNtpConf, ServerLineTooLongToMarkIsKept)
{
    // The line has 7 + 120 = 127 characters, and the mark would make it 134.
    const std::string server = "server " + std::string(120, 's');  // no room for " prefer"
    WriteFile(TARV_NTP_CONF, server + "\n");
    SyslogClear();
    EXPECT_EQ(Bounded(UpdateNtpConf), 0);
    EXPECT_EQ(ReadFile(TARV_NTP_CONF), server + "\n");
    EXPECT_TRUE(SyslogContains("Failed to get server line in /etc/ntp.conf.[0x0100 "));
}

TEST(UpdateNtpConf, PoolAndCrontabLinesGo)
{
    WriteFile(kCrontab, "0\t3\t*\t*\t*\troot\t/usr/sbin/ntpdate pool.ntp.org\n5\t4\t*\t*\t*\troot\t/bin/true\n");
    WriteFile(TARV_NTP_CONF, "includefile /etc/ntp.conf.pool\nserver a prefer\n");
    WriteFile(kPool, "server 0.pool.ntp.org\n");
    EXPECT_EQ(Bounded(UpdateNtpConf), 0);
    EXPECT_EQ(ReadFile(TARV_NTP_CONF), "server a prefer\n");
    // The include line and the file it names go together, so the daemon's file is not left
    // pointing at nothing.
    EXPECT_FALSE(Exists(kPool));
    EXPECT_EQ(ReadFile(kCrontab), "5\t4\t*\t*\t*\troot\t/bin/true\n");

    // Without the daemon's file only the crontab line goes.
    unlink(TARV_NTP_CONF);
    WriteFile(kCrontab, "0\t3\t*\t*\t*\troot\t/usr/sbin/ntpdate pool.ntp.org\n");
    WriteFile(kPool, "server 0.pool.ntp.org\n");
    // A missing daemon file is no failure, and the step neither creates it nor touches the pool
    // file.
    EXPECT_EQ(Bounded(UpdateNtpConf), 0);
    EXPECT_EQ(ReadFile(kCrontab), "");
    EXPECT_FALSE(Exists(TARV_NTP_CONF));
    EXPECT_TRUE(Exists(kPool));
}

// ---- The key steps

TEST(NtpKeySteps, KeysMoveToTheirNewNames)
{
    WriteFile(kInfo, "hostname=\"nas\"\nrun_ntpdate=\"yes\"\n");
    // The two steps form a chain and the order counts: the second looks for run_ntpd, which the
    // first one makes out of run_ntpdate. The second also adds run_ntp_server="no" if that key is
    // absent.
    EXPECT_EQ(UpdateNtpToNtpd(), 0);
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nrun_ntpd=\"yes\"\n");
    EXPECT_EQ(UpdateNtpdToNtpClient(), 0);
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nrun_ntp_client=\"yes\"\nrun_ntp_server=\"no\"\n");

    // Later upgrades run both again: a server the user switched on stays on.
    WriteFile(kInfo, "hostname=\"nas\"\nrun_ntp_client=\"yes\"\nrun_ntp_server=\"yes\"\n");
    const std::string enabled = ReadFile(kInfo);
    SyslogClear();
    EXPECT_EQ(UpdateNtpToNtpd(), 0);
    EXPECT_EQ(UpdateNtpdToNtpClient(), 0);
    EXPECT_EQ(ReadFile(kInfo), enabled);
    // An old key that is not found is logged but is no failure, as the err=0 line below confirms.
    EXPECT_TRUE(SyslogContains("Failed to get run_ntpdate in /etc/tarvinfo.conf.[0x"));
    EXPECT_TRUE(SyslogContains("updater_lib:"));
    EXPECT_TRUE(SyslogContains("updater: UpdateNtpToNtpd, err=0"));
    EXPECT_TRUE(SyslogContains("Failed to get run_ntpd in /etc/tarvinfo.conf. [0x"));

    // Never converted and never set: the server is off.
    WriteFile(kInfo, "hostname=\"nas\"\n");
    EXPECT_EQ(UpdateNtpdToNtpClient(), 0);
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nrun_ntp_server=\"no\"\n");
}

TEST(NtpKeySteps, FailedWriteKeepsTheOldKey)
{
    struct Case {
        const char *before;
        int (*step)(void);
        const char *line;
    } cases[] = {
        {"run_ntpdate=\"yes\"\n", UpdateNtpToNtpd, "Failed to add run_ntpd in /etc/tarvinfo.conf.[0x"},
        {"run_ntpd=\"yes\"\nrun_ntp_server=\"no\"\n", UpdateNtpdToNtpClient,
         "Failed to add run_ntp_client in /etc/tarvinfo.conf. [0x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        WriteFile(kInfo, c.before);
        SyslogClear();
        {
            // The braces end the mount before the file is compared and before the next row writes
            // it again; while it is mounted, the test could not write it either.
            ReadOnlyFile ro(kInfo);
            EXPECT_EQ(c.step(), -1);
        }
        // If the old key went although the new one could not be added, the setting would be lost
        // under both names.
        EXPECT_EQ(ReadFile(kInfo), c.before);
        EXPECT_TRUE(SyslogContains(c.line));
    }
}

// ---- UpdateZoneInfo

std::vector<int> g_minutesWest;
// Stands in for the platform's time zone call and reports success. A plain function has no test
// object to write to, so the values go into a global that SetUp empties.
int RecordZone(int minutesWest)
{
    g_minutesWest.push_back(minutesWest);
    return 0;
}

class ZoneStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeDirs(TARV_ZONE_DIR);
        // The zone file is copied from the system's own zone data, so the machine running the
        // tests must have it installed.
        WriteFile(std::string(TARV_ZONE_DIR) + "/Tokyo", ReadFile("/usr/share/zoneinfo/Asia/Tokyo"));
        // Ties the zone name to the TZ string that is expected in TARV_TZ_FILE after the step.
        WriteFile(TARV_ZONE_LIST, "Tokyo=JST-9\n");
        RemoveAll("/etc/sysconfig");
        MakeDirs("/etc/sysconfig");
        // Removed so that a later comparison can only find what the step itself has put there.
        unlink(TARV_LOCALTIME);
        TARV_PLATFORM platform{};
        platform.timeZoneSet = RecordZone;
        TARVPlatformSet(&platform);
        g_minutesWest.clear();
        SyslogClear();
    }
    // Takes the recorder out again, so that later tests do not run with it.
    void TearDown() override { TARVPlatformSet(nullptr); }
};

TEST_F(ZoneStep, ConfiguredZoneIsAppliedAgain)
{
    WriteFile(kInfo, "hostname=\"nas\"\ntimezone=\"Tokyo\"\n");
    EXPECT_EQ(UpdateZoneInfo(), 0);
    // Tokyo is nine hours east and the value counts minutes west, hence -9 * 60 = -540. Comparing
    // the whole list also demands exactly one call.
    EXPECT_EQ(g_minutesWest, std::vector<int>{-540});
    EXPECT_EQ(ReadFile(TARV_LOCALTIME), ReadFile(std::string(TARV_ZONE_DIR) + "/Tokyo"));
    EXPECT_EQ(ReadFile(TARV_TZ_FILE), "JST-9\n");
    EXPECT_TRUE(SyslogContains("update zoneinfo: Tokyo"));
}

TEST_F(ZoneStep, UnreadableZoneFails)
{
    for (const std::string &info : {std::string("hostname=\"nas\"\n"),
                                    "timezone=\"" + std::string(300, 'Z') + "\"\n"}) {
        // Cut to 20 characters, or the trace would print the 300-letter zone name.
        SCOPED_TRACE(info.substr(0, 20));
        WriteFile(kInfo, info);
        SyslogClear();
        EXPECT_EQ(UpdateZoneInfo(), -1);
        EXPECT_TRUE(SyslogContains("updater_lib:"));
        EXPECT_TRUE(SyslogContains(" get timezone failed"));
        // The step gives up before it tries to set anything, so neither this line nor a recorded
        // call may appear.
        EXPECT_FALSE(SyslogContains("update zoneinfo:"));
        EXPECT_TRUE(g_minutesWest.empty());
    }

    // A zone without its file cannot be set.
    WriteFile(kInfo, "timezone=\"Nowhere\"\n");
    SyslogClear();
    EXPECT_EQ(UpdateZoneInfo(), -1);
    // Here the name was read and logged, and only the setting failed.
    EXPECT_TRUE(SyslogContains("update zoneinfo: Nowhere"));
    EXPECT_TRUE(SyslogContains(" set timezone failed"));
}

// ---- What the steps rely on of the time and crontab services

TEST_F(ZoneStep, ServicesAnswerAsTheStepsExpect)
{
    // Removing a line that is not there is no failure.
    WriteFile(TARV_NTP_CONF, "server a\n");
    // nullptr in place of the new line asks for removal.
    EXPECT_EQ(TARVNtpConfUpdate("includefile /etc/ntp.conf.pool", nullptr), 0);
    EXPECT_EQ(ReadFile(TARV_NTP_CONF), "server a\n");
    WriteFile(kCrontab, "5\t4\t*\t*\t*\troot\t/bin/true\n");
    EXPECT_EQ(TARVCrontabUpdate("/usr/sbin/ntpdate", nullptr, 0), 0);

    // A buffer too small reports the length needed, the terminator counted.
    WriteFile(kInfo, "timezone=\"Tokyo\"\n");
    char small[3];
    int length = 0;
    EXPECT_EQ(TARVZoneGet(small, sizeof(small), &length), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    // Five letters of "Tokyo" and the terminator make 6.
    EXPECT_EQ(length, 6);

    // The setter gives 1 on success, -1 on failure.
    EXPECT_EQ(TARVZoneSet("Tokyo"), 1);
    // Success is 1 here, while UpdateZoneInfo answers 0, so the step cannot simply pass this
    // result on.
    EXPECT_EQ(TARVZoneSet("Nowhere"), -1);
}

// ---- Through the program

RunResult RunUpdater(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {UPDATER_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions opts;
#ifdef TARV_SANITIZED
    // The preloaded shim comes before the sanitizer's runtime in the load order, which the runtime
    // would otherwise refuse at start.
    opts.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
    opts.env.push_back(tarvtest::PreloadEntry(std::string(TARV_SHIM_DIR) + "/libshim_settimeofday_record.so"));
    return tarvtest::Run(argv, opts);
}

TEST_F(ZoneStep, ConfigurationUpgradeRunsTheTimeSteps)
{
    WriteFile("/tmp/VERSION", "buildnumber=\"2000\"\n");
    WriteFile(kInfo, "timezone=\"Tokyo\"\nrun_ntpdate=\"yes\"\n");
    WriteFile(TARV_NTP_CONF, "driftfile /var/lib/ntp/drift\nserver a\nserver b\n");
    WriteFile(kCrontab, "0\t3\t*\t*\t*\troot\t/usr/sbin/ntpdate a\n");
    // The shim appends, so lines of an earlier run would be counted with these.
    unlink("/tmp/kernel-tz");
    RunUpdater({"-c", "before_service_start", "-p", "/tmp/VERSION"});
    EXPECT_TRUE(SyslogContains("update zoneinfo: Tokyo"));
    EXPECT_EQ(ReadFile("/tmp/kernel-tz"), "-540\n");
    // Both renames happen within one run of the program: run_ntpdate arrives as run_ntp_client,
    // which works only if the steps run in their proper order.
    EXPECT_EQ(ReadFile(kInfo), "timezone=\"Tokyo\"\nrun_ntp_client=\"yes\"\nrun_ntp_server=\"no\"\n");
    EXPECT_EQ(ReadFile(TARV_NTP_CONF), "server a prefer\n");
    EXPECT_EQ(ReadFile(kCrontab), "");

    // A later upgrade applies the zone again and leaves the converted settings alone.
    WriteFile("/tmp/VERSION", "buildnumber=\"3827\"\n");
    WriteFile(kInfo, "timezone=\"Tokyo\"\nrun_ntp_client=\"yes\"\nrun_ntp_server=\"yes\"\n");
    WriteFile(TARV_NTP_CONF, "server c\n");
    SyslogClear();
    RunUpdater({"-c", "before_service_start", "-p", "/tmp/VERSION"});
    EXPECT_TRUE(SyslogContains("update zoneinfo: Tokyo"));
    // The file was not removed between the runs, so the second line is the one call made by the
    // second run.
    EXPECT_EQ(ReadFile("/tmp/kernel-tz"), "-540\n-540\n");
    EXPECT_EQ(ReadFile(kInfo), "timezone=\"Tokyo\"\nrun_ntp_client=\"yes\"\nrun_ntp_server=\"yes\"\n");
    // From build 3827 the server line stays unmarked, whereas UpdateNtpConf would have made it
    // "server c prefer", as it did for server a from build 2000.
    EXPECT_EQ(ReadFile(TARV_NTP_CONF), "server c\n");
}

}  // namespace
