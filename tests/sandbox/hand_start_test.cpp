// A test program started outside the sandbox runs each selected test in a sandbox of its
// own, and every sandbox removes the folder it made under "/tmp". The program is started
// here from a mount namespace whose "/run" hides the sandbox's marker, as on a machine of
// its own; the probe suites below are the tests it is asked to run, and pass under CTest too.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sandbox_marker.h"
#include "tarv_test.h"

namespace {

std::string OwnPath()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string Slurp(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The folders sandboxes made under this sandbox's "/tmp".
std::vector<std::string> SandboxFolders() { return tarvtest::NamesWithPrefix("/tmp", "tarv-sandbox."); }

// This program, started with args where no marker says it is inside a sandbox: in a mount
// namespace of its own whose "/run" is empty, as uid when uid is not 0.
tarvtest::RunResult StartByHand(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
                                uid_t uid = 0)
{
    std::vector<std::string> argv = {OwnPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        if (unshare(CLONE_NEWNS) != 0 || mount("", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/run", "tmpfs", 0, "mode=755") != 0)
            _exit(124);
        for (const auto &e : env)
            putenv(const_cast<char *>(e.c_str()));
        if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0))
            _exit(124);
        std::vector<char *> cargv;
        for (auto &a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    tarvtest::RunResult r;
    std::thread errReader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = read(err[0], buf, sizeof buf)) > 0)
            r.err.append(buf, static_cast<size_t>(n));
    });
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        r.out.append(buf, static_cast<size_t>(n));
    errReader.join();
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

constexpr char kProbeMark[] = "/etc/tarv-hand-start-probe";

// Adds the running test's name to a file of the machine's and prints every name the file
// then holds: a test alone in its sandbox prints its own name alone.
void Mark()
{
    const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(t->test_suite_name()) + "." + t->name();
    std::string names = tarvtest::Exists(kProbeMark) ? tarvtest::ReadFile(kProbeMark) : "";
    names += name + "\n";
    tarvtest::WriteFile(kProbeMark, names);
    std::string line = names.substr(0, names.size() - 1);
    std::replace(line.begin(), line.end(), '\n', ',');
    printf("[ probe    ] %s\n", line.c_str());
}

// ---- The probes: each passes in any sandbox that gives it its suite's namespaces.

TEST(HandStartProbe, RunsInsideASandbox)
{
    EXPECT_TRUE(tarvtest::Exists(TARV_SANDBOX_MARKER));
    Mark();
    EXPECT_EQ(getenv("TARV_PROBE_FAIL"), nullptr) << "failed as asked";
}

TEST(HandStartProbe, RunsInsideASandboxToo)
{
    EXPECT_TRUE(tarvtest::Exists(TARV_SANDBOX_MARKER));
    Mark();
}

TEST(HandStartProbePidNs, HasItsOwnProcesses)
{
    EXPECT_EQ(Slurp("/proc/1/comm"), "tarv-sandbox\n");
    Mark();
}

TEST(HandStartProbeNetNs, HasLoopbackAlone)
{
    const std::string dev = Slurp("/proc/net/dev");
    EXPECT_EQ(Count(dev, ":"), 1u) << dev;
    EXPECT_NE(dev.find("lo:"), std::string::npos) << dev;
    Mark();
}

// ---- Started by hand

bool NestedSandboxUnavailable(const tarvtest::RunResult &r)
{
    return r.status == 125 && r.err.find("tarv-sandbox: mount") != std::string::npos;
}

TEST(HandStart, EachSelectedTestRunsInASandboxOfItsOwn)
{
    tarvtest::RemoveAll(kProbeMark);
    const tarvtest::RunResult r = StartByHand({"--gtest_filter=HandStartProbe*.*"});
    if (NestedSandboxUnavailable(r))
        GTEST_SKIP() << "no sandbox inside this one: " << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("runs each of its 4 selected tests in a sandbox of its own"), std::string::npos) << r.out;
    // One run of one test per sandbox, with CTest's arguments.
    EXPECT_EQ(Count(r.out, "Running 1 test from 1 test suite."), 4u) << r.out;
    for (const char *name : {"HandStartProbe.RunsInsideASandbox", "HandStartProbe.RunsInsideASandboxToo",
                             "HandStartProbePidNs.HasItsOwnProcesses", "HandStartProbeNetNs.HasLoopbackAlone"}) {
        EXPECT_EQ(Count(r.out, std::string("[       OK ] ") + name + " ("), 1u) << name << "\n" << r.out;
        EXPECT_EQ(Count(r.out, std::string("[ probe    ] ") + name + "\n"), 1u) << name << "\n" << r.out;
    }
    EXPECT_NE(r.out.find("[==========] 4 tests ran, each in a sandbox of its own."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 4 tests."), std::string::npos) << r.out;
    // Nothing reached the machine the program was started on.
    EXPECT_FALSE(tarvtest::Exists(kProbeMark));
    EXPECT_EQ(SandboxFolders(), std::vector<std::string>{});
}

TEST(HandStart, AFailedTestFailsTheRunAndIsListed)
{
    tarvtest::RemoveAll(kProbeMark);
    const tarvtest::RunResult r =
        StartByHand({"--gtest_filter=HandStartProbe.*"}, {"TARV_PROBE_FAIL=1"});
    if (NestedSandboxUnavailable(r))
        GTEST_SKIP() << "no sandbox inside this one: " << r.err;
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[  FAILED  ] 1 test, listed below:\n[  FAILED  ] HandStartProbe.RunsInsideASandbox\n"),
              std::string::npos)
        << r.out;

    // A listing runs nothing and needs no sandbox.
    const tarvtest::RunResult list = StartByHand({"--gtest_list_tests", "--gtest_filter=HandStartProbe.*"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "HandStartProbe.\n  RunsInsideASandbox\n  RunsInsideASandboxToo\n");
    EXPECT_FALSE(tarvtest::Exists(kProbeMark));
}

TEST(HandStart, WithoutRootItRefusesWithOneLineAndRunsNothing)
{
    tarvtest::RemoveAll(kProbeMark);
    const tarvtest::RunResult r = StartByHand({"--gtest_filter=HandStartProbe.*"}, {}, 65534);
    if (r.status == 127)
        GTEST_SKIP() << "the build tree is closed to other users";
    EXPECT_EQ(r.status, 126);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
    EXPECT_NE(r.err.find("sandbox needs root"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no test was run.\n"), std::string::npos) << r.err;
    EXPECT_FALSE(tarvtest::Exists(kProbeMark));
}

// ---- The sandbox's folder

// In a PID namespace of its own, so that the process list holds only its own sleep.
TEST(SandboxFolderPidNs, GoesWithTheSandbox)
{
    ASSERT_EQ(SandboxFolders(), std::vector<std::string>{});
    const tarvtest::RunResult r = tarvtest::Run({TARV_SANDBOX_BIN, "--", "/bin/sh", "-c", "test -e " TARV_SANDBOX_MARKER});
    if (NestedSandboxUnavailable(r))
        GTEST_SKIP() << "no sandbox inside this one: " << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(SandboxFolders(), std::vector<std::string>{});

    // Ended from outside: its command ends with it, and the folder still goes.
    const pid_t pid = fork();
    if (pid == 0) {
        execl(TARV_SANDBOX_BIN, TARV_SANDBOX_BIN, "--", "/bin/sleep", "60", static_cast<char *>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (SandboxFolders().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The command has started when the sleep shows in the process list.
    bool started = false;
    while (!started && std::chrono::steady_clock::now() < deadline) {
        started = tarvtest::Run({"/usr/bin/pgrep", "-x", "sleep"}).status == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(started);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(SandboxFolders(), std::vector<std::string>{});
    EXPECT_NE(tarvtest::Run({"/usr/bin/pgrep", "-x", "sleep"}).status, 0) << "the command outlived its sandbox";
}

}  // namespace
