// The real updater program, run inside the sandbox as the appliance would start it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tarv_test.h"
#include "updater/updater.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::RunOptions;
using tarvtest::RunResult;
using tarvtest::WriteFile;

namespace {

RunResult RunUpdater(const std::vector<std::string> &args, RunOptions opts = {})
{
    std::vector<std::string> argv = {UPDATER_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
#ifdef TARV_SANITIZED
    opts.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
    return tarvtest::Run(argv, opts);
}

RunOptions As(const std::string &argv0)
{
    RunOptions opts;
    opts.argv0 = argv0;
    return opts;
}

std::string Progress() { return ReadFile(UPDT_PROGRESS_FILE); }

// The record up to its second colon, the way a watcher reads it.
std::string ProgressRecord()
{
    std::string p = Progress();
    return p.substr(0, p.find(':', p.find(':') + 1) + 1);
}

// Outside the installer unless a test says otherwise. Each test starts without a patch
// directory, a log or a progress record (which is written at byte 0 of what stands there).
class UpdaterCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile("/initrd", "");
        for (const char *path : {"/volume1/upd@te", UPDT_PROGRESS_FILE, UPDT_LOG_FILE})
            tarvtest::RemoveAll(path);
    }
};

}  // namespace

TEST_F(UpdaterCli, HelpPrintsUsageAfterStartUp)
{
    RunResult r = RunUpdater({"-h"});
    EXPECT_EQ(r.status, 0);
    const std::string usage =
        "updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p version file]] [-d vol]\n"
        " -g: for group update\n"
        " -c: Do configuration upgrade\n"
        " -p: version file path for '-c' option \n"
        " -v: specify an avaible volume for upgrade task.\n"
        " -x: decompress hda1.tgz to TarvUpgrade.tar, default to mv hda1.tgz to TarvUpgrade.tar.gz\n"
        " -d: specify an upd@ter path and check version of system on disk.\n";
    ASSERT_GT(r.out.size(), usage.size());
    EXPECT_EQ(r.out.substr(r.out.size() - usage.size()), usage);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 8);  // the banner and seven lines

    EXPECT_EQ(Progress(), "A:0:      ");
    EXPECT_NE(ReadFile(UPDT_LOG_FILE).find("\tStart of the update...\n"), std::string::npos);
    EXPECT_TRUE(tarvtest::SyslogContains("Start of the updater..."));
}

TEST_F(UpdaterCli, OptionErrorsEndWith255)
{
    struct Case {
        std::vector<std::string> args;
        const char *log;
    } cases[] = {
        {{"-q"}, "updater: invalid option [?]"},
        {{"-v"}, "updater: invalid option [?]"},
        {{"-g", "-c"}, "updater: invalid option [?]"},
        {{"-q", "extra"}, "updater: invalid option [?]"},
        // Paths that name what is checked must fit whole, never be cut.
        {{"-d", "/volume1/" + std::string(30, 'd')}, "argument of -d is too long"},
        {{"-c", std::string(64, 'e'), "-p", "/tmp/v"}, "argument of -c is too long"},
        {{"-c", "all", "-p", "/tmp/" + std::string(124, 'p')}, "argument of -p is too long"},
    };
    for (const auto &c : cases) {
        tarvtest::SyslogClear();
        RunResult r = RunUpdater(c.args);
        EXPECT_EQ(r.status, 255) << c.args[0];
        EXPECT_TRUE(tarvtest::SyslogContains(c.log)) << c.args[0];
        EXPECT_EQ(Progress(), "A:0:      ") << c.args[0];
    }
}

TEST_F(UpdaterCli, StrayOperandsEndWithHelpAfterStartUp)
{
    const std::vector<std::vector<std::string>> cases = {
        {"help"},
        {"--", "-c", "before_network_start"},
        {"-c", "before_network_start", "-p", "/tmp/version", "extra"},
        {"-g", "now"},
    };
    for (const auto &args : cases) {
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
        unlink(UPDT_PROGRESS_FILE);
        unlink(UPDT_LOG_FILE);
        tarvtest::SyslogClear();
        RunResult r = RunUpdater(args, As("/volume1/upd@te/updater"));
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.out.find(" -p: version file path for '-c' option \n"), std::string::npos) << r.out;
        EXPECT_EQ(Progress(), "A:0:      ");
        EXPECT_NE(ReadFile(UPDT_LOG_FILE).find("\tStart of the update...\n"), std::string::npos);
        EXPECT_TRUE(tarvtest::SyslogContains("Start of the updater..."));
    }

    // A version file without -c is a normal update: it goes into the (missing) patch directory.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"-p", "/tmp/version"},
                                                 std::vector<std::string>{"-x", "-p", "/tmp/version"}}) {
        SCOPED_TRACE(args[0]);
        RunResult r = RunUpdater(args, As("/volume1/upd@te/updater"));
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out.find(" -p: version file path"), std::string::npos) << r.out;
        EXPECT_EQ(ProgressRecord(), "A:-3:");
    }

    // The listed forms keep their meaning, -h with anything after it included.
    unlink(UPDT_PROGRESS_FILE);
    RunResult help = RunUpdater({"-h", "extra"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(Progress(), "A:0:      ");
    RunResult config = RunUpdater({"-c", "before_network_start", "-p", "/tmp/no-such-version"});
    EXPECT_EQ(config.status, 255);
    EXPECT_TRUE(tarvtest::SyslogContains("Start of the updater..."));
}

TEST_F(UpdaterCli, BareNameUsesUpdateDirectoryOnTheWorkingVolume)
{
    // A failing change into the patch directory is error 3 in stage A.
    RunResult r = RunUpdater({}, As("updater"));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(Progress(), "A:-3:      ");
    EXPECT_TRUE(tarvtest::SyslogContains("fail to chdir, errno = 2"));
    EXPECT_NE(ReadFile(UPDT_LOG_FILE).find("\tFailed to accomplish the update! (errno = 3)\n"), std::string::npos);

    MakeDirs("/volume1/upd@te");
    r = RunUpdater({}, As("updater"));
    EXPECT_NE(r.status, 3);
}

TEST_F(UpdaterCli, VolumeArgumentIsCutTo31Characters)
{
    const std::string volume = "/" + std::string(39, 'v');  // 40 characters
    const std::string cut = volume.substr(0, 31);
    MakeDirs(volume + "/upd@te");
    RunResult r = RunUpdater({"-v", volume}, As("updater"));
    EXPECT_EQ(r.status, 3) << "the full name must not be used";

    MakeDirs(cut + "/upd@te");
    r = RunUpdater({"-v", volume}, As("updater"));
    EXPECT_NE(r.status, 3);
}

TEST_F(UpdaterCli, PatchDirectoryIsTheProgramsOwnDirectory)
{
    // The boot-loader script of the patch directory runs there; where it ran tells which
    // directory the updater took. "/updater" lives in "/", not in "".
    const std::string script = "echo ran > /tmp/script-ran; pwd > /tmp/script-cwd\n";
    struct Case {
        std::string argv0, dir;
    } cases[] = {{"/updater", "/"}, {"/volume2/patch/updater", "/volume2/patch"}};
    for (const auto &c : cases) {
        MakeDirs(c.dir);
        WriteFile(c.dir + (c.dir == "/" ? "" : "/") + "uboot_do_upd.sh", script);
        tarvtest::RemoveAll("/tmp/script-cwd");
        RunResult r = RunUpdater({"-g"}, As(c.argv0));
        EXPECT_NE(r.status, 3) << c.argv0;
        ASSERT_TRUE(Exists("/tmp/script-cwd")) << c.argv0;
        EXPECT_EQ(ReadFile("/tmp/script-cwd"), c.dir + "\n");
    }
}

TEST_F(UpdaterCli, UnbuiltStageStopsTheRunWithItsError)
{
    MakeDirs("/volume1/upd@te");
    tarvtest::RemoveAll("/tmp/.updater-ran");
    RunResult r = RunUpdater({}, As("/volume1/upd@te/updater"));
    ASSERT_NE(r.status, 0);
    EXPECT_EQ(ProgressRecord().substr(1), ":-" + std::to_string(r.status) + ":");
    EXPECT_NE(ReadFile(UPDT_LOG_FILE).find("Failed to accomplish the update! (errno = " +
                                           std::to_string(r.status) + ")"),
              std::string::npos);
    EXPECT_EQ(ReadFile(UPDT_LOG_FILE).find("Congratulation"), std::string::npos);
}

TEST_F(UpdaterCli, FailureToChangeBackReplacesTheResult)
{
    MakeDirs("/volume1/upd@te");
    RunOptions opts = As("/volume1/upd@te/updater");
    RunResult first = RunUpdater({"-g"}, opts);
    ASSERT_NE(first.status, 0);
    char stage = Progress()[0];

    opts.env.push_back(tarvtest::PreloadEntry(std::string(TARV_SHIM_DIR) + "/libshim_fchdir_fail.so"));
    RunResult r = RunUpdater({"-g"}, opts);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(ProgressRecord(), std::string(1, stage) + ":-2:");  // the stage letter stays
    EXPECT_NE(ReadFile(UPDT_LOG_FILE).find("Failed to accomplish the update! (errno = 2)"), std::string::npos);
}

TEST_F(UpdaterCli, ConfigUpgradeWithBadVersionFileEndsWith255)
{
    RunResult r = RunUpdater({"-c", "before_network_start", "-p", "/tmp/no-such-version"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(Progress(), "A:0:      ");
}

// Two configuration upgrades at once would each take the other's half-done changes for
// their own: a second one waits until the first has let go of the lock, by its end or its
// death.
TEST_F(UpdaterCli, AConfigUpgradeWaitsUntilTheOneStillRunningEnds)
{
    WriteFile("/tmp/version", "majorversion=\"4\"\nminorversion=\"0\"\nbuildnumber=\"99999\"\nsmallfixnumber=\"0\"\n");
    // What the run gives on its own (the steps that always run find little to work on here).
    const int alone = RunUpdater({"-c", "before_service_start", "-p", "/tmp/version"}).status;
    MakeDirs("/tmp/lock");
    const int held = open("/tmp/lock/.config_upgrade", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    tarvtest::SyslogClear();
    const pid_t pid = fork();
    if (pid == 0) {
#ifdef TARV_SANITIZED
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
#endif
        execl(UPDATER_BIN, UPDATER_BIN, "-c", "before_service_start", "-p", "/tmp/version", static_cast<char *>(nullptr));
        _exit(127);
    }
    bool waiting = false;
    for (int i = 0; i < 250 && !waiting; ++i) {
        usleep(20 * 1000);
        waiting = tarvtest::SyslogContains("Another configuration upgrade is running; waiting for it to end");
    }
    EXPECT_TRUE(waiting);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "it ran while the other one held the lock";
    close(held);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), alone) << "once the other one ended, it ran as on its own";
}
