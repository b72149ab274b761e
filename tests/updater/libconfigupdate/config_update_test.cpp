// The configuration-upgrade runner, its version file and events, the step tables and
// the shell-command runner of the updater's stages.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "libconfigupdate/execute.h"
#include "steps/config_step_tables.h"
#include "tarv_test.h"
#include "updater/config_steps.h"
#include "updater/config_update.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::RunOptions;
using tarvtest::RunResult;
using tarvtest::SyslogClear;
using tarvtest::SyslogContains;
using tarvtest::SyslogMessages;
using tarvtest::WriteFile;

namespace {

// Syslog lines that contain the text.
int CountLines(const std::string &text)
{
    // One message counts once however often it holds the text, so a count of 1 means exactly one
    // matching log line since the last SyslogClear.
    auto lines = SyslogMessages();
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != l.npos; }));
}

// ---- Recording tables: the real rows' builds and phases, with steps that note their row.

std::vector<int> g_calls;
// Rows are named here by their 1-based number, the same numbering g_calls uses. A row listed here
// still gets recorded before it returns -1.
std::set<int> g_failing;

// A step is a plain function without arguments, so it cannot be told which row it stands in. One
// instance per index solves that: Record<4> notes row 5 and fails if g_failing holds 5. The note
// comes first, so a failing row shows up in g_calls too.
template <size_t N>
int Record()
{
    g_calls.push_back(static_cast<int>(N) + 1);
    return g_failing.count(static_cast<int>(N) + 1) ? -1 : 0;
}

// The index pack 0, 1, 2 ... expands to &Record<0>, &Record<1>, &Record<2> ..., so the recorder at
// index i always reports row i + 1.
template <size_t... I>
constexpr std::array<int (*)(), sizeof...(I)> MakeRecorders(std::index_sequence<I...>)
{
    return {&Record<I>...};
}
// 64 is the upper limit of rows a recorded table may have. A longer table makes the at() in
// Recording throw rather than read past the array, and this number then has to grow.
constexpr auto kRecorders = MakeRecorders(std::make_index_sequence<64>{});

// Copies build and phase of each real row and swaps in the recorder of the same index, so row
// selection is tested on the real data without running the real steps. The source table must end
// with a row whose step is null, since that is what stops the loop.
std::vector<CONFIG_UPDATE_STEP> Recording(const CONFIG_UPDATE_STEP *real)
{
    std::vector<CONFIG_UPDATE_STEP> rows;
    for (size_t i = 0; real[i].step != nullptr; ++i)
        rows.push_back({real[i].build, kRecorders.at(i), real[i].phase});
    // The runner receives only a pointer to the first row, no length, so the copy needs its own
    // end row with a null step. The loop above stops before copying the real one.
    rows.push_back({0, nullptr, CONFIG_UPDATE_PHASE_ALL});
    return rows;
}

// Rows first..last, 1-based, inclusive.
std::vector<int> Rows(std::initializer_list<std::pair<int, int>> ranges)
{
    std::vector<int> rows;
    // Both ends are included and the ranges are appended in the order given: {{1, 4}, {41, 41}}
    // becomes 1, 2, 3, 4, 41.
    for (auto [first, last] : ranges)
        for (int r = first; r <= last; ++r)
            rows.push_back(r);
    return rows;
}

// Gives each test fresh recording copies of both tables. The calls and the failing rows live in
// globals because the recorders have no object to reach, so SetUp must empty them or one test's
// rows would leak into the next.
class ConfigRunner : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_failing.clear();
        SyslogClear();
    }
    std::vector<CONFIG_UPDATE_STEP> update_ = Recording(ConfigUpdateStepTable);
    std::vector<CONFIG_UPDATE_STEP> migrate_ = Recording(ConfigMigrateStepTable);
};

}  // namespace

TEST(ConfigStepTables, HoldEveryRowInOrder)
{
    // The expected tables are written out by hand and compared by position. Position matters
    // beyond this test: the runner tests name rows by number, so inserting a row shifts the
    // numbers expected there.
    struct Row {
        unsigned build;
        int (*step)(void);
        int phase;
    };
    // The builds do not rise steadily: 3199 stands before 3134, and 3738 before 3736. The order is
    // part of what is checked, so the list must not be sorted.
    const std::vector<Row> update = {
        {0, UpdateUnlinkManUtil, 4},           {0, UpdateUnlinkOldPHPConf, 4},
        {0, UpdateCrondConf, 4},               {0, UpdateZoneInfo, 4},
        {2170, UpdateServerCaCertPath, 4},     {2173, UpdateBkpConf, 4},
        {2177, UpdateApacheAltPortConf, 4},    {2178, UpdateEventPassCrypt, 4},
        {2198, UpdateSmbPasswdSystemUsers, 4}, {2201, UpdateRemovePackageRcScripts, 4},
        {2205, UpdateEventPassCryptSz, 4},     {2205, UpdateSmsPasswdCryptSz, 4},
        {2520, UpdateNtpToNtpd, 4},            {2532, UpdateSnmpdCommunity, 4},
        {2534, UpdateRecycleBinConf, 4},       {2558, UpdateBackupMailConf, 4},
        {2615, UpdateNtpdToNtpClient, 4},      {2615, UpdateDomainDns, 4},
        {2636, UpdateDDNSConfHeartbeat, 4},    {3199, UpdateNtpConf, 4},
        {3134, UpdateSmartTasksToScheduler, 4}, {3142, UpdateGuestWifiConf, 4},
        {3157, UpdateNsswitchConf, 4},         {3174, UpdatePoweroffSchedule, 4},
        {3174, UpdateTftpServiceConf, 4},      {3186, UpdateSmbMaxProtocol, 4},
        {3187, UpdateBackupSchedToScheduler, 4}, {3202, UpdateBackupSchedCommand, 4},
        {3716, UpdateLogConvert, 4},           {3738, UpdateHostnameConf, 1},
        {3736, UpdateAutoUpdateSchedule, 4},   {3744, UpdateDDNSConfDNSPod, 4},
        {3763, UpdateSmsConfOrange, 4},        {3763, UpdateFolderBaseMeta, 4},
        {3767, UpdateWarningPercentKeys, 4},   {3768, UpdateIpsecPath, 4},
        {3790, UpdateOpenVpnClientPlugin, 4},  {3792, UpdateNfsV4Enable, 4},
        {3798, UpdateDDNSPasswdCrypt, 4},      {3816, UpdateLunBkpDestType, 4},
        {3827, UpdateProfileReset, 4},
    };
    const std::vector<Row> migrate = {
        {0, MigrateSetConfigureToNo, 2},    {0, MigrateNoOp, 4},
        {0, MigrateCheckInfoMaxLanPort, 1}, {0, MigrateCheckDomainConf, 2},
        {0, MigrateCheckPciWifiConf, 1},    {0, MigrateCheckSataDeepSleep, 4},
        {0, MigrateCheckSmbMaxProtocol, 4}, {0, MigrateCheckSmbRegisterNic, 4},
        {0, MigrateTruncateDpkgStatus, 1},
    };
    struct Table {
        const char *name;
        const CONFIG_UPDATE_STEP *real;
        const std::vector<Row> &want;
    } tables[] = {{"update", ConfigUpdateStepTable, update}, {"migrate", ConfigMigrateStepTable, migrate}};
    for (const auto &t : tables) {
        for (size_t i = 0; i < t.want.size(); ++i) {
            SCOPED_TRACE(std::string(t.name) + " row " + std::to_string(i + 1));
            // Stops the test if the real table is shorter than expected. Its end row has a null
            // step, and reading on from there would leave the array.
            ASSERT_NE(t.real[i].step, nullptr);
            EXPECT_EQ(t.real[i].build, t.want[i].build);
            EXPECT_EQ(t.real[i].step, t.want[i].step);
            EXPECT_EQ(t.real[i].phase, t.want[i].phase);
        }
        // The row right after the last expected one must be the end row. An extra row in the real
        // table would show a non-null step here.
        const CONFIG_UPDATE_STEP &end = t.real[t.want.size()];
        EXPECT_EQ(end.build, 0u) << t.name;
        EXPECT_EQ(end.step, nullptr) << t.name;
        EXPECT_EQ(end.phase, 5) << t.name;
    }
}

TEST(ConfigStepTables, RealTablesRunOnlyTheRowsAfterThePreviousBuild)
{
    EXPECT_EQ(MigrateNoOp(), 0);

    // A phase without rows succeeds and runs nothing.
    SyslogClear();
    // Phase 3 occurs in neither table, so even the rows without a build, which any previous build
    // lets through, are left out.
    EXPECT_EQ(TARVConfigUpdateStepRun(3827, CONFIG_UPDATE_PHASE_BEFORE_GVRD_START, ConfigUpdateStepTable), 0);
    EXPECT_EQ(TARVConfigUpdateStepRun(3827, CONFIG_UPDATE_PHASE_BEFORE_GVRD_START, ConfigMigrateStepTable), 0);
    EXPECT_TRUE(SyslogMessages().empty());
    // The rows without a build run on every upgrade; rows of builds up to the previous one
    // stay out, so the system users' smbpasswd lines of row 2198 are left alone.
    WriteFile("/etc/ld.so.preload", "/lib/x.so\n");
    const std::string smbpasswd = "root:0:XXX:\n";
    WriteFile("/usr/tarv/etc/private/smbpasswd", smbpasswd, 0600);
    // The return value is not compared, because real steps work on the test system's files here
    // and the checks below look only at which rows ran. With 2533 as the previous build, row 15
    // (2534) is the first numbered row to run and row 14 (2532) stays out.
    TARVConfigUpdateStepRun(2533, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START, ConfigUpdateStepTable);
    EXPECT_TRUE(SyslogContains("UpdateUnlinkManUtil, err: 0"));
    EXPECT_TRUE(SyslogContains("update config for version: 2534"));
    EXPECT_FALSE(SyslogContains("update config for version: 2532"));
    EXPECT_FALSE(Exists("/etc/ld.so.preload"));
    EXPECT_EQ(tarvtest::ReadFile("/usr/tarv/etc/private/smbpasswd"), smbpasswd);
}

TEST_F(ConfigRunner, SelectsRowsByPreviousBuildAndPhaseInTableOrder)
{
    // A row runs if its phase is the requested one, or 5 was requested, and its build is 0 or not
    // below the previous build. For 3737 and phase 5 that gives rows 1 to 4 (build 0), row 30
    // (3738), not row 31 (3736), then rows 32 to 41 (3744 and up). The check table has only
    // build-0 rows, so there the phase alone decides.
    struct Case {
        const char *what;
        bool migrate;
        unsigned build;
        int phase;
        std::vector<int> rows;
    } cases[] = {
        {"3827 before services", false, 3827, 4, Rows({{1, 4}, {41, 41}})},
        {"3827 before services, checks", true, 3827, 4, {2, 6, 7, 8}},
        // Row 31 (3736) stands after row 30 (3738) and does not run.
        {"3737 in a normal update", false, 3737, 5, Rows({{1, 4}, {30, 30}, {32, 41}})},
        {"3200 in a normal update", false, 3200, 5, Rows({{1, 4}, {28, 41}})},
        {"a row whose build equals the previous one runs", false, 2205, 4, Rows({{1, 4}, {11, 29}, {31, 41}})},
        {"3738 before the network", false, 3738, 1, {30}},
        {"3739 before the network", false, 3739, 1, {}},
        {"the oldest build, every phase", false, 1, 5, Rows({{1, 41}})},
        {"before the network, checks", true, 3827, 1, {3, 5, 9}},
        {"before the spaces, checks", true, 3827, 2, {1, 4}},
        {"before the spaces", false, 1, 2, {}},
        {"before gvrd", false, 1, 3, {}},
        {"before gvrd, checks", true, 1, 3, {}},
        {"every check in a normal update", true, 3827, 5, Rows({{1, 9}})},
        // A negative build in the version file compares as a huge unsigned number.
        {"a negative build", false, static_cast<unsigned>(-5), 4, Rows({{1, 4}})},
    };
    for (const auto &c : cases) {
        // The recorder list is shared by all cases, and the comparison below covers the whole
        // list, order included.
        g_calls.clear();
        EXPECT_EQ(TARVConfigUpdateStepRun(c.build, c.phase, c.migrate ? migrate_.data() : update_.data()), 0)
            << c.what;
        EXPECT_EQ(g_calls, c.rows) << c.what;
    }
}

TEST_F(ConfigRunner, LogsEachRowWithABuildBeforeItRuns)
{
    // With 3798 and phase 4, rows 1 to 4 run as well but have no build to announce. Only rows 39,
    // 40 and 41 add a version line.
    ASSERT_EQ(TARVConfigUpdateStepRun(3798, 4, update_.data()), 0);
    auto lines = SyslogMessages();
    std::vector<std::string> logged;
    for (const auto &l : lines)
        if (l.find("update config for version: ") != l.npos)
            logged.push_back(l.substr(l.find("update config")));
    // The failure message of a build-0 row contains the same text, so this exact list also depends
    // on no recorder failing; SetUp leaves g_failing empty.
    EXPECT_EQ(logged, (std::vector<std::string>{"update config for version: 3798", "update config for version: 3816",
                                                "update config for version: 3827"}));
    EXPECT_TRUE(lines.front().rfind("libconfigupdate:", 0) == 0) << lines.front();
}

TEST_F(ConfigRunner, FailedStepIsLoggedAndTheWalkGoesOn)
{
    // Each case breaks a single row. Row 5 carries build 2170, which its message names. Row 2 has
    // build 0, so its message falls back to the previous build passed in, here 3000.
    struct Case {
        const char *what;
        int failingRow;
        unsigned build;
        const char *line;
    } cases[] = {
        {"a row with a build names its build", 5, 1, "failed to exec 2170"},
        {"a build-0 row names the previous build", 2, 3000, "failed to update config for version: 3000"},
    };
    for (const auto &c : cases) {
        g_calls.clear();
        g_failing = {c.failingRow};
        SyslogClear();
        EXPECT_EQ(TARVConfigUpdateStepRun(c.build, 4, update_.data()), -1) << c.what;
        // Row 41 is the last of the table and belongs to phase 4, so finding it at the end shows
        // the walk reached the end. The next check looks for the row directly after the failing
        // one.
        EXPECT_EQ(g_calls.back(), 41) << c.what;
        EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), c.failingRow + 1), g_calls.end()) << c.what;
        EXPECT_EQ(CountLines("failed to"), 1) << c.what;
        EXPECT_EQ(CountLines(c.line), 1) << c.what;
    }

    // Every failure is counted, the last one does not hide the others.
    g_calls.clear();
    // The first and the last selected row fail, with three successes between them: the result must
    // stay -1 and both failures must be logged.
    g_failing = {1, 41};
    SyslogClear();
    EXPECT_EQ(TARVConfigUpdateStepRun(3827, 4, update_.data()), -1);
    EXPECT_EQ(g_calls, Rows({{1, 4}, {41, 41}}));
    EXPECT_EQ(CountLines("failed to"), 2);

    EXPECT_EQ(TARVConfigUpdateStepRun(1, 4, nullptr), -1);
}

// ---- The version file and the events.

namespace {

constexpr char kVersionFile[] = "/tmp/VERSION";

class ConfigInfo : public ::testing::Test {
protected:
    void SetUp() override { SyslogClear(); }
    // The value -7 is expected nowhere as a build, fix number or phase, so finding it after a
    // refused call proves that no field was written.
    CONFIG_UPDATE_INFO Untouched() const { return {-7, -7, -7}; }
};

bool Same(const CONFIG_UPDATE_INFO &a, const CONFIG_UPDATE_INFO &b)
{
    return a.build == b.build && a.smallfixnumber == b.smallfixnumber && a.phase == b.phase;
}

}  // namespace

TEST_F(ConfigInfo, MapsEachEventToItsPhase)
{
    WriteFile(kVersionFile, "majorversion=\"4\"\nbuildnumber=\"3827\"\nsmallfixnumber=\"2\"\n");
    struct Case {
        const char *event;
        int phase;
    } cases[] = {{"before_network_start", 1}, {"before_space_assemble", 2}, {"before_gvrd_start", 3},
                 {"before_service_start", 4}, {"all", 5}};
    for (const auto &c : cases) {
        CONFIG_UPDATE_INFO info = Untouched();
        ASSERT_EQ(TARVConfigUpdateInfoGet(kVersionFile, c.event, &info), 0) << c.event;
        EXPECT_EQ(info.build, 3827);
        EXPECT_EQ(info.smallfixnumber, 2);
        EXPECT_EQ(info.phase, c.phase) << c.event;
        EXPECT_TRUE(SyslogContains(std::string("Original info before upgrade, vxmversion: 3827, smallfixnumber: 2, "
                                               "event: ") +
                                   c.event));
    }
}

TEST_F(ConfigInfo, RefusesEventsThatDifferInAnyByte)
{
    WriteFile(kVersionFile, "buildnumber=3827\n");
    // The near misses cover letter case, a blank before or after, an empty name, a changed last
    // letter and a shortened name. An event has to match whole, not by prefix.
    for (const char *event : {"All", "all ", "", " all", "before_service_starT", "before_gvrd", "ALL"}) {
        SyslogClear();
        CONFIG_UPDATE_INFO info = Untouched();
        EXPECT_EQ(TARVConfigUpdateInfoGet(kVersionFile, event, &info), -1) << '[' << event << ']';
        EXPECT_TRUE(Same(info, Untouched()));
        EXPECT_TRUE(SyslogContains(std::string("bad parameters: ") + event)) << '[' << event << ']';
    }

    SyslogClear();
    CONFIG_UPDATE_INFO info = Untouched();
    EXPECT_EQ(TARVConfigUpdateInfoGet(nullptr, "all", &info), -1);
    EXPECT_EQ(TARVConfigUpdateInfoGet(kVersionFile, nullptr, &info), -1);
    EXPECT_EQ(TARVConfigUpdateInfoGet(kVersionFile, "all", nullptr), -1);
    // Each of the three null arguments is refused on its own and leaves one log line.
    EXPECT_EQ(CountLines("bad parameters"), 3);
}

TEST_F(ConfigInfo, ReadsTheBuildNumbersOfTheVersionFile)
{
    // The accepted contents fix how values are read: digits up to the first other character count
    // (3700abc gives 3700), the first of two equal keys wins, and a number too large stops at
    // 2147483647. A missing smallfixnumber gives -1, one without digits gives 0. A build of 0 or
    // without digits is refused as a bad number, while an empty, commented-out or 64-character
    // value counts as not found.
    struct Case {
        std::string content;
        int result;
        // Compared only where the result is 0; the refused contents carry zeros here that no check
        // reads.
        int build, smallfix;
        std::string line;
    } cases[] = {
        {"buildnumber=3700abc\n", 0, 3700, -1, "vxmversion: 3700, smallfixnumber: -1, event: all"},
        {"buildnumber=\"3810\"\nsmallfixnumber=\"1\"\n", 0, 3810, 1, "vxmversion: 3810, smallfixnumber: 1"},
        {"smallfixnumber=x\nbuildnumber=3810\nbuildnumber=1\n", 0, 3810, 0, "smallfixnumber: 0"},
        {"buildnumber=-5\n", 0, -5, -1, "vxmversion: -5"},
        {"buildnumber=99999999999\n", 0, 2147483647, -1, "vxmversion: 2147483647"},
        {"buildnumber=abc\n", -1, 0, 0, "bad original version number: abc, event: all"},
        {"buildnumber=0\n", -1, 0, 0, "bad original version number: 0, event: all"},
        {"buildnumber=\n", -1, 0, 0, "failed to get buildnumber from /tmp/VERSION"},
        {"smallfixnumber=1\n", -1, 0, 0, "failed to get buildnumber from /tmp/VERSION"},
        {"# buildnumber=3827\n", -1, 0, 0, "failed to get buildnumber from /tmp/VERSION"},
        {"buildnumber=" + std::string(64, '3') + "\n", -1, 0, 0, "failed to get buildnumber from /tmp/VERSION"},
    };
    for (const auto &c : cases) {
        SyslogClear();
        WriteFile(kVersionFile, c.content);
        CONFIG_UPDATE_INFO info = Untouched();
        ASSERT_EQ(TARVConfigUpdateInfoGet(kVersionFile, "all", &info), c.result) << c.content;
        if (c.result == 0) {
            EXPECT_EQ(info.build, c.build) << c.content;
            EXPECT_EQ(info.smallfixnumber, c.smallfix) << c.content;
            EXPECT_EQ(info.phase, 5);
        } else {
            EXPECT_TRUE(Same(info, Untouched())) << c.content;
        }
        EXPECT_TRUE(SyslogContains(c.line)) << c.content;
    }

    SyslogClear();
    CONFIG_UPDATE_INFO info = Untouched();
    EXPECT_EQ(TARVConfigUpdateInfoGet("/tmp/no-such-file", "all", &info), -1);
    EXPECT_TRUE(SyslogContains("failed to get buildnumber from /tmp/no-such-file"));
}

// ---- The configuration-upgrade mode of the program.

namespace {

// Starts the built program as its own process, so the tests see the exit status that a caller of
// the program would see. Its log lines are read through the same syslog helpers.
RunResult RunUpdater(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {UPDATER_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions opts;
#ifdef TARV_SANITIZED
    // Turns off AddressSanitizer's start-up check that its runtime is loaded ahead of other
    // libraries, which would otherwise end the program before it does any work.
    opts.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
    return tarvtest::Run(argv, opts);
}

}  // namespace

TEST(ConfigUpgradeMode, ExitStatusFollowsTheRuns)
{
    WriteFile(kVersionFile, "buildnumber=\"3827\"\n");

    // No row has this phase: both runs succeed.
    SyslogClear();
    RunResult r = RunUpdater({"-c", "before_gvrd_start", "-p", kVersionFile});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(SyslogContains("vxmversion: 3827, smallfixnumber: -1, event: before_gvrd_start"));

    // A failing step of the first table does not stop the second.
    SyslogClear();
    r = RunUpdater({"-c", "before_service_start", "-p", kVersionFile});
    // 255 is what -1 becomes in the eight bits of an exit status.
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(SyslogContains("UpdateUnlinkManUtil, err: 0"));
    EXPECT_TRUE(SyslogContains("TLIBCFileGetSection(/usr/tarv/etc.defaults/smb.conf, global) fail"));

    struct Case {
        std::vector<std::string> args;
        const char *line;
    } refused[] = {
        {{"-c", "All", "-p", kVersionFile}, "bad parameters: All"},
        {{"-c", "before_gvrd_start", "-p", "/tmp/no-such-file"}, "failed to get buildnumber from /tmp/no-such-file"},
        {{"-c", "before_gvrd_start"}, "failed to get buildnumber from "},
    };
    for (const auto &c : refused) {
        SyslogClear();
        r = RunUpdater(c.args);
        EXPECT_EQ(r.status, 255) << c.line;
        EXPECT_TRUE(SyslogContains(c.line)) << c.line;
        // This text is also part of the failure message of build-0 rows, so its absence rules out
        // both a started numbered row and such a failure.
        EXPECT_FALSE(SyslogContains("update config for version")) << "no step may run";
    }
}

// ---- The shell-command runner.

TEST(Execute, ResultFollowsTheShellsExitStatus)
{
    // The logged number follows the shell convention: 127 for a command that was not found, and
    // 128 plus the signal number for a shell that was killed, so KILL (9) gives 137 and TERM (15)
    // gives 143. The function itself reduces each of these to -1.
    struct Case {
        const char *command;
        int result;
        const char *line;  // the failure line, or nothing for success
    } cases[] = {
        {"exit 0", 0, nullptr},
        {"true", 0, nullptr},
        {"exit 1", -1, "failed to execute cmd=[exit 1], ret = 1"},
        {"exit 3", -1, "failed to execute cmd=[exit 3], ret = 3"},
        {"/no/such/program", -1, "failed to execute cmd=[/no/such/program], ret = 127"},
        // A shell ended by a signal has not succeeded.
        {"kill -KILL $$", -1, "failed to execute cmd=[kill -KILL $$], ret = 137"},
        {"kill -TERM $$", -1, "ret = 143"},
    };
    for (const auto &c : cases) {
        SyslogClear();
        EXPECT_EQ(UPDTExecute(c.command), c.result) << c.command;
        if (c.line == nullptr) {
            EXPECT_TRUE(SyslogMessages().empty()) << c.command;
        } else {
            EXPECT_EQ(CountLines(c.line), 1) << c.command;
        }
    }
    // These lines look at what the last case of the loop logged, since every case clears the log
    // first. The last case therefore has to be a failing one, or there would be no first message
    // to look at.
    EXPECT_TRUE(SyslogMessages().front().rfind("execute.cpp:", 0) == 0);
    EXPECT_NE(SyslogMessages().front().find(" UPDTExecute("), std::string::npos);

    SyslogClear();
    // A null command is refused before anything is logged, unlike a command that runs and fails.
    EXPECT_EQ(UPDTExecute(nullptr), -1);
    EXPECT_TRUE(SyslogMessages().empty());
}

TEST(Execute, RunsInTheCallersDirectoryWithItsShell)
{
    MakeDirs("/tmp/patch");
    WriteFile("/tmp/patch/zImage", "image");
    ASSERT_EQ(chdir("/tmp/patch"), 0);
    // The &&, the pipe and the relative names work only if a shell interprets the string in the
    // current directory.
    EXPECT_EQ(UPDTExecute("test -f zImage && cp zImage copied && echo x | grep -q x"), 0);
    EXPECT_TRUE(Exists("/tmp/patch/copied"));
    // The working directory belongs to the whole test process, so it is put back for the tests
    // that follow.
    ASSERT_EQ(chdir("/"), 0);
}

TEST(Execute, TheUpdatersRunnerRunsInTheDirectoryItIsGiven)
{
    // The updater itself stays where it was started; names relative to the patch
    // directory reach the programs through their own working directory.
    MakeDirs("/tmp/patch");
    WriteFile("/tmp/patch/zImage", "image");
    ASSERT_EQ(chdir("/"), 0);
    // The tool gets its arguments as a list, and the directory applies to the child alone. The
    // copy must appear in /tmp/patch and not in /, where this process stands.
    EXPECT_TRUE(updt::RunTool({"/bin/cp", "zImage", "copied"}, "/tmp/patch"));
    EXPECT_EQ(tarvtest::ReadFile("/tmp/patch/copied"), "image");
    EXPECT_FALSE(Exists("/copied"));
    EXPECT_FALSE(updt::RunTool({"/bin/cp", "zImage", "copied"})) << "in the caller's directory there is none";
}

TEST(Execute, AShellThatOverstaysIsStoppedWithItsChildren)
{
    // The time limit is shared by the whole process. The old value is kept and put back right
    // after the call, and the check between them is an EXPECT, which does not leave the test early
    // and skip that.
    unsigned old = updt::ExecuteTimeoutSet(1);
    SyslogClear();
    // Both the shell and its background child need two seconds to create their file, while the
    // limit is one. Stopping only the shell would let the child go on and create /tmp/late-child.
    EXPECT_EQ(UPDTExecute("(sleep 2; touch /tmp/late-child) & sleep 2; touch /tmp/late-shell"), -1);
    updt::ExecuteTimeoutSet(old);
    EXPECT_TRUE(SyslogContains("still running after 1 seconds, stopped"));
    // A stopped shell has no exit status to report, so the failure line shows -1.
    EXPECT_TRUE(SyslogContains("ret = -1"));

    // Waits beyond the moment a survivor would act: the sleeps began before the stop at about one
    // second and would end at about two, while this pause lasts until about three and a half.
    // Without it the files would be missing simply because it was too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_FALSE(Exists("/tmp/late-child"));
    EXPECT_FALSE(Exists("/tmp/late-shell"));
}
