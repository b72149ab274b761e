// The one program runner: how a run ends, the time bound over the whole process group,
// and input and output through pipes and descriptors.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "proc/run.h"
#include "tarv_test.h"


using tarv::proc::RunEnd;
using tarv::proc::RunOut;
using tarv::proc::RunResult;
using tarv::proc::RunSpec;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

RunSpec Shell(const std::string &script)
{
    RunSpec spec;
    spec.argv = {"/bin/sh", "-c", script};
    return spec;
}

// Gone, or a zombie nobody has reaped yet: either way it runs no more.
bool ProcessGone(int pid)
{
    for (int i = 0; i < 200; ++i) {
        const std::string path = "/proc/" + std::to_string(pid) + "/stat";
        if (!tarvtest::Exists(path))
            return true;
        std::string stat;
        try {
            stat = ReadFile(path);
        } catch (const std::exception &) {
            return true;  // gone meanwhile
        }
        size_t paren = stat.rfind(')');
        if (stat.empty() || (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z'))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ProcRun, TellsHowTheProgramEnded)
{
    struct Case {
        const char *name;
        std::vector<std::string> argv;
        RunEnd end;
        int status;
        int signal;
    } cases[] = {
        {"exit 0", {"/bin/sh", "-c", "exit 0"}, RunEnd::kExited, 0, 0},
        {"exit 3", {"/bin/sh", "-c", "exit 3"}, RunEnd::kExited, 3, 0},
        {"exit 127 by itself", {"/bin/sh", "-c", "exit 127"}, RunEnd::kExited, 127, 0},
        {"killed", {"/bin/sh", "-c", "kill -KILL $$"}, RunEnd::kSignaled, -1, SIGKILL},
        {"terminated", {"/bin/sh", "-c", "kill -TERM $$"}, RunEnd::kSignaled, -1, SIGTERM},
        {"no such program", {"/no/such/program"}, RunEnd::kNotStarted, -1, 0},
        {"not executable", {"/etc/hostname"}, RunEnd::kNotStarted, -1, 0},
        {"empty vector entry", {""}, RunEnd::kNotStarted, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RunSpec spec;
        spec.argv = c.argv;
        RunResult r = tarv::proc::Run(spec);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_EQ(r.Succeeded(), c.end == RunEnd::kExited && c.status == 0);
        // Only a program that ended by itself has a status; none of the others reads as 0.
        EXPECT_EQ(r.StatusOrFail(), c.end == RunEnd::kExited ? c.status : -1);
    }
}

TEST(ProcRun, TimeUpStopsTheWholeGroupGrandchildrenIncluded)
{
    // Everything ignores SIGTERM, so only the SIGKILL to the group ends it.
    RunSpec spec = Shell("trap '' TERM; "
                         "/bin/sh -c 'echo $$ > /tmp/grandchild.pid; while :; do sleep 1; done' & "
                         "echo $$ > /tmp/child.pid; while :; do sleep 1; done");
    spec.timeoutMs = 700;
    auto start = std::chrono::steady_clock::now();
    RunResult r = tarv::proc::Run(spec);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.end, RunEnd::kTimedOut);
    EXPECT_EQ(r.StatusOrFail(), -1);
    EXPECT_FALSE(r.Succeeded());
    EXPECT_LT(took, std::chrono::seconds(5));
    const int child = atoi(ReadFile("/tmp/child.pid").c_str());
    const int grandchild = atoi(ReadFile("/tmp/grandchild.pid").c_str());
    ASSERT_GT(child, 0);
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(ProcessGone(child));
    EXPECT_TRUE(ProcessGone(grandchild)) << "the grandchild outlived the stop";
}

TEST(ProcRun, FeedsAndCapturesMoreThanAPipeHoldsWithoutDeadlock)
{
    // cat writes back while it still reads: both pipes fill up unless the runner serves
    // them together. 4 MiB is far beyond a pipe's 64 KiB.
    std::string input;
    for (int i = 0; input.size() < (4u << 20); ++i)
        input += "line " + std::to_string(i) + "\n";
    RunSpec spec;
    spec.argv = {"/bin/cat"};
    spec.input = &input;
    spec.out = RunOut::kCapture;
    spec.timeoutMs = 30000;
    RunResult r = tarv::proc::Run(spec);
    ASSERT_EQ(r.end, RunEnd::kExited);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == input) << r.out.size() << " bytes back of " << input.size();

    // Capture keeps the first maxOut bytes and still reads the rest away.
    spec.maxOut = 10;
    r = tarv::proc::Run(spec);
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.out, input.substr(0, 10));

    // Standard error joins the output only when asked.
    RunSpec both = Shell("echo out; echo err >&2");
    both.out = RunOut::kCapture;
    EXPECT_EQ(tarv::proc::Run(both).out, "out\n");
    both.errToOut = true;
    EXPECT_EQ(tarv::proc::Run(both).out, "out\nerr\n");
}

TEST(ProcRun, AProgramThatStopsReadingDoesNotKillTheCaller)
{
    std::string input(1 << 20, 'x');
    RunSpec spec = Shell("head -c 10 > /dev/null; exit 4");
    spec.input = &input;
    spec.timeoutMs = 10000;
    RunResult r = tarv::proc::Run(spec);  // SIGPIPE here would end the test program
    EXPECT_EQ(r.end, RunEnd::kExited);
    EXPECT_EQ(r.status, 4);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "no SIGPIPE left waiting for the caller";
}

TEST(ProcRun, OutputToADescriptorAndTheChildsSetUp)
{
    int fd = open("/tmp/run.out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    int inherited = open("/etc/hostname", O_RDONLY);  // no close-on-exec
    ASSERT_GE(inherited, 0);
    setenv("RUN_TEST_VAR", "seen", 1);
    RunSpec spec = Shell("pwd; echo \"$RUN_TEST_VAR\"; "
                         "for f in /proc/$$/fd/*; do readlink $f; done | grep -c hostname; "
                         "[ \"$(cut -d' ' -f6 /proc/$$/stat)\" = \"$$\" ] && echo own-session");
    spec.out = RunOut::kFd;
    spec.outFd = fd;
    RunResult r = tarv::proc::Run(spec);
    close(fd);
    close(inherited);
    ASSERT_TRUE(r.Succeeded());
    // "/", the caller's environment, none of the caller's other descriptors, a session of
    // its own.
    EXPECT_EQ(ReadFile("/tmp/run.out"), "/\nseen\n0\nown-session\n");

    std::vector<std::string> env = {"ONLY=this"};
    RunSpec clean = Shell("pwd && echo \"$ONLY $RUN_TEST_VAR\"");
    clean.env = &env;
    clean.out = RunOut::kCapture;
    clean.dir = "/etc";
    EXPECT_EQ(tarv::proc::Run(clean).out, "/etc\nthis \n");

    // A descriptor that is not open cannot be written to.
    RunSpec bad = Shell("true");
    bad.out = RunOut::kFd;
    EXPECT_EQ(tarv::proc::Run(bad).end, RunEnd::kNotStarted);
}

TEST(ProcRun, CallsBackWhileTheProgramRuns)
{
    RunSpec spec = Shell("sleep 1");
    int ticks = 0;
    spec.onTick = [&ticks] { ++ticks; };
    spec.tickMs = 100;
    EXPECT_TRUE(tarv::proc::Run(spec).Succeeded());
    EXPECT_GE(ticks, 3);

    // The end of the program ends the wait at once, not at the next tick.
    spec = Shell("sleep 0.2");
    ticks = 0;
    spec.onTick = [&ticks] { ++ticks; };
    spec.tickMs = 20000;
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(tarv::proc::Run(spec).Succeeded());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(ticks, 1);
}

TEST(ProcRun, RunsAFunctionInTheChildOrStartsDetached)
{
    // A function in place of a program: its return is the exit status, an exception is 1.
    const pid_t caller = getpid();
    struct Case {
        const char *name;
        std::function<int()> body;
        int status;
    } cases[] = {
        {"returns in a child of its own", [caller] { return getpid() != caller ? 7 : 0; }, 7},
        {"throws", []() -> int { throw std::runtime_error("x"); }, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RunSpec spec;
        spec.body = c.body;
        const RunResult r = tarv::proc::Run(spec);
        EXPECT_EQ(r.end, RunEnd::kExited);
        EXPECT_EQ(r.status, c.status);
    }

    // Detached: Run returns while the program still runs (it waits for a file made only
    // after Run returned), and the program is not the caller's child, nor in its session.
    unlink("/tmp/detached.out");
    unlink("/tmp/detached.go");
    RunSpec detached = Shell("i=0; while [ ! -e /tmp/detached.go ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; "
                             "echo \"$PPID $(cut -d' ' -f6 /proc/$$/stat)\" > /tmp/detached.tmp; "
                             "mv /tmp/detached.tmp /tmp/detached.out");
    detached.detach = true;
    RunResult r = tarv::proc::Run(detached);
    EXPECT_EQ(r.end, RunEnd::kStarted);
    EXPECT_EQ(r.pid, -1);
    EXPECT_FALSE(tarvtest::Exists("/tmp/detached.out"));
    tarvtest::WriteFile("/tmp/detached.go", "");
    for (int i = 0; i < 500 && !tarvtest::Exists("/tmp/detached.out"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(tarvtest::Exists("/tmp/detached.out"));
    long ppid = 0, sid = 0;
    ASSERT_EQ(sscanf(ReadFile("/tmp/detached.out").c_str(), "%ld %ld", &ppid, &sid), 2);
    EXPECT_NE(ppid, static_cast<long>(caller));
    EXPECT_NE(sid, static_cast<long>(getsid(0)));

    // A detached function keeps the caller's descriptors, like a fork, when asked to.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    RunSpec worker;
    worker.body = [&] { return write(fds[1], "w", 1) == 1 ? 0 : 1; };
    worker.plainChild = true;
    worker.detach = true;
    EXPECT_EQ(tarv::proc::Run(worker).end, RunEnd::kStarted);
    close(fds[1]);
    char got = 0;
    EXPECT_EQ(read(fds[0], &got, 1), 1);
    EXPECT_EQ(got, 'w');
    close(fds[0]);

    // A detached program that cannot be run is reported as one.
    RunSpec missing;
    missing.argv = {"/no/such/program"};
    missing.detach = true;
    r = tarv::proc::Run(missing);
    EXPECT_EQ(r.end, RunEnd::kNotStarted);
    EXPECT_EQ(r.error, ENOENT);
}

}  // namespace
