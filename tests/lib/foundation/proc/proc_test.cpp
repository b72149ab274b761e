#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tarv/error.h"
#include "tarv/proc.h"
#include "planted.h"
#include "as_user.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// The interpreter line and mode 0755 let exec start the file directly, without the caller naming a
// shell.
void Script(const std::string &path, const std::string &body) { WriteFile(path, "#!/bin/sh\n" + body, 0755); }

// Polls for at most 500 * 10 ms, about 5 seconds. The last look after the loop catches a file that
// appeared during the final sleep.
bool WaitForFile(const std::string &path)
{
    for (int i = 0; i < 500 && !Exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Exists(path);
}

}  // namespace

TEST(Exec, ReturnsTheExitStatusAndFailsForKilledChildren)
{
    Script("/tmp/exit3", "exit 3\n");
    // $$ is the shell's own pid, so the script dies by a signal and has no exit status to give.
    Script("/tmp/killed", "kill -9 $$\n");
    struct Case {
        const char *path;
        int result;
        int code;
    } cases[] = {
        {"/tmp/exit3", 3, 0},
        {"/tmp/no-such-program", 255, 0},
        {"/tmp/killed", -1, TLIB_ERR_EXEC},
    };
    // A program that cannot be found reads as exit status 255 with no error code set; only the
    // death by signal gives -1 and TLIB_ERR_EXEC.
    for (const auto &c : cases) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCExec(c.path, nullptr, nullptr, nullptr, nullptr), c.result) << c.path;
        EXPECT_EQ(TLIBCErrGet(), c.code) << c.path;
    }
}

TEST(Exec, ChildIsCleanAndGetsItsArguments)
{
    // The probe records its own environment, directory, standard input, open descriptors and
    // arguments. Every argument is followed by a bar, so an empty one still shows: "a b", "", "c"
    // becomes "a b||c|".
    Script("/tmp/probe", "tr '\\0' '\\n' < /proc/$$/environ > /tmp/env.out\n"
                         "pwd > /tmp/pwd.out\n"
                         "readlink /proc/$$/fd/0 > /tmp/stdin.out\n"
                         "for fd in /proc/$$/fd/*; do readlink $fd; done > /tmp/fds.out\n"
                         "printf '%s|' \"$@\" > /tmp/args.out\n");
    setenv("PATH", "/usr/bin:/bin", 1);
    // Must not reach the child: the environment compared below holds PATH and nothing else.
    setenv("SECRET_TOKEN", "x", 1);
    int inherited = open("/etc/hostname", O_RDONLY);  // no close-on-exec
    ASSERT_GE(inherited, 0);
    // Puts the caller somewhere other than "/", so that the "/" found below cannot simply have
    // been inherited.
    ASSERT_EQ(chdir("/etc"), 0);

    ASSERT_EQ(TLIBCExec("/tmp/probe", "a b", "", "c", nullptr), 0);
    EXPECT_EQ(ReadFile("/tmp/env.out"), "PATH=/usr/bin:/bin\n");
    EXPECT_EQ(ReadFile("/tmp/pwd.out"), "/\n");
    EXPECT_EQ(ReadFile("/tmp/stdin.out"), "/dev/null\n");
    // The descriptor is still open in the caller during the call, so its absence here means the
    // child did not keep it.
    EXPECT_EQ(ReadFile("/tmp/fds.out").find("/etc/hostname"), std::string::npos);
    EXPECT_EQ(ReadFile("/tmp/args.out"), "a b||c|");
    close(inherited);
}

TEST(Exec, StillWaitsWhenTheCallerIgnoresChildren)
{
    Script("/tmp/exit7", "exit 7\n");
    // While SIGCHLD is ignored the kernel discards the status of ended children and waitpid fails
    // with ECHILD. The 7 can come back only if the call changes that setting for its own duration.
    signal(SIGCHLD, SIG_IGN);
    EXPECT_EQ(TLIBCExec("/tmp/exit7", nullptr, nullptr, nullptr, nullptr), 7);
    struct sigaction now {};
    // With a null new action, sigaction only reports the current one.
    sigaction(SIGCHLD, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);  // the caller's choice comes back
    // Back to the default, or later tests in this program would lose the status of their own
    // children.
    signal(SIGCHLD, SIG_DFL);
}

// The opposite of TLIBCExec, which gives its child a bare environment and "/" as directory. The
// last argument chooses between waiting for the exit status (1) and returning 0 while the program
// runs on (0).
TEST(Execv, KeepsTheCallersEnvironmentAndDirectory)
{
    Script("/tmp/probe", "echo \"$FOO\" > /tmp/foo.out; pwd > /tmp/pwd.out; exit 4\n");
    setenv("FOO", "bar", 1);
    ASSERT_EQ(chdir("/etc"), 0);
    char *const argv[] = {const_cast<char *>("/tmp/probe"), nullptr};
    EXPECT_EQ(TLIBCExecv("/tmp/probe", argv, 1), 4);
    EXPECT_EQ(ReadFile("/tmp/foo.out"), "bar\n");
    EXPECT_EQ(ReadFile("/tmp/pwd.out"), "/etc\n");

    char *const missing[] = {const_cast<char *>("/tmp/missing"), nullptr};
    // A missing program is -1 here, not the 255 that TLIBCExec gives.
    EXPECT_EQ(TLIBCExecv("/tmp/missing", missing, 1), -1);

    Script("/tmp/late", "sleep 0.2; touch /tmp/late.out\n");
    char *const late[] = {const_cast<char *>("/tmp/late"), nullptr};
    EXPECT_EQ(TLIBCExecv("/tmp/late", late, 0), 0);
    // The script sleeps 0.2 seconds before it makes the file, so finding none yet shows that the
    // call did not wait.
    EXPECT_FALSE(Exists("/tmp/late.out"));
    EXPECT_TRUE(WaitForFile("/tmp/late.out"));
}

TEST(TimedExec, ReturnsStatusOrStopsTheProgramAtTheLimit)
{
    Script("/tmp/quick", "exit 5\n");
    EXPECT_EQ(TLIBCProcTimedExecWithEnv(5, "/tmp/quick", nullptr), 5);

    // exec keeps the shell's pid, so the number written is that of the sleep which the time limit
    // has to stop.
    Script("/tmp/slow", "echo $$ > /tmp/slow.pid\nexec sleep 10\n");
    TLIBCErrSetCode(0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TLIBCProcTimedExecWithEnv(1, "/tmp/slow", nullptr), -1);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_TIMEOUT);
    // Well between the limit of 1 second and the 10 seconds the program would take by itself,
    // which leaves room for a slow machine.
    EXPECT_LT(took, std::chrono::seconds(4));
    // Read plainly: a pid file in "/tmp" is none the library believes.
    int pid = atoi(ReadFile("/tmp/slow.pid").c_str());
    // atoi gives 0 for an empty or unreadable number, and TLIBCProcIsAlive(0) is 0 too; without
    // this check the next line would pass with no pid at all.
    ASSERT_GT(pid, 0);
    EXPECT_EQ(TLIBCProcIsAlive(pid), 0) << "the stopped program was reaped";

    Script("/tmp/args", "printf '%s|' \"$@\" > /tmp/args.out; echo \"$KEEP\" > /tmp/keep.out\n");
    setenv("KEEP", "kept", 1);
    // The program's own name is not repeated in the list: its first argument is "--pre". KEEP
    // reaches the child because this call passes the caller's environment on.
    EXPECT_EQ(TLIBCProcTimedExecWithEnv(5, "/tmp/args", "--pre", "x y", nullptr), 0);
    EXPECT_EQ(ReadFile("/tmp/args.out"), "--pre|x y|");
    EXPECT_EQ(ReadFile("/tmp/keep.out"), "kept\n");
}

TEST(TimedExec, RejectsBadArguments)
{
    struct Case {
        unsigned long timeout;
        const char *prog;
        const char *log;
    } cases[] = {
        {0, "/tmp/x", "Invaild Argument (0 < ulSecTimeout)=[0]"},
        {5, nullptr, "Invaild Argument (((void *)0) != szfProg)=[0]"},
        {5, "", "Invaild Argument (0 != *szfProg)=[0]"},
    };
    // The log is not cleared between cases; that works because the three texts differ. They are
    // compared literally, with the condition as the preprocessor expands it, so they must match
    // the library's wording to the letter.
    for (const auto &c : cases) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCProcTimedExecWithEnv(c.timeout, c.prog, nullptr), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        EXPECT_TRUE(tarvtest::SyslogContains(c.log)) << c.log;
    }
}

TEST(Fork, NoWaitChildRunsDetached)
{
    // Returns twice: 0 in the detached process and 1 in the caller.
    int r = TLIBCProcForkNoWaitChild();
    if (r == 0) {
        WriteFile("/tmp/grandchild.out", std::to_string(getpid()));
        // The detached process is a copy of the test program. It must leave here, and by _exit, or
        // it would run the remaining tests a second time and flush output buffers copied from its
        // parent.
        _exit(0);
    }
    EXPECT_EQ(r, 1);
    ASSERT_TRUE(WaitForFile("/tmp/grandchild.out"));
}

TEST(PidFile, WriteReadAndSignal)
{
    ASSERT_EQ(TLIBCProcPidFileWrite("/run/self.pid"), 0);
    EXPECT_EQ(ReadFile("/run/self.pid"), std::to_string(getpid()) + "\n");
    EXPECT_EQ(TLIBCProcReadPidFile("/run/self.pid"), getpid());
    EXPECT_EQ(TLIBCProcAliveByPidFile("/run/self.pid"), 1);
    // Signal 0 delivers nothing and only checks that the process can be signalled, so the test may
    // aim it at itself.
    EXPECT_EQ(TLIBCProcSignalByPidFile("/run/self.pid", 0), 0);

    WriteFile("/run/junk.pid", "not a number\n");
    // Reading tells a file without a number (0) from one that cannot be opened (-1); signalling
    // reports TLIB_ERR_OPEN for both.
    EXPECT_EQ(TLIBCProcReadPidFile("/run/junk.pid"), 0);
    EXPECT_EQ(TLIBCProcReadPidFile("/run/missing.pid"), -1);
    EXPECT_EQ(TLIBCProcReadPidFile(nullptr), -1);

    pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    // The reap is needed: an unreaped zombie still accepts signal 0 and would count as existing.
    waitpid(dead, nullptr, 0);
    WriteFile("/run/dead.pid", std::to_string(dead) + "\n");
    // A huge number would read as a negative pid, which names every process.
    WriteFile("/run/huge.pid", "4294967295\n");

    // 4294967295 is 2^32 - 1, which turns into -1 in a 32-bit int. The dead pid is the one case
    // whose file is good, so it fails later, at the signal itself, with TLIB_ERR_FAIL.
    struct Case {
        const char *path;
        int sig;
        int code;
    } cases[] = {
        {nullptr, 0, TLIB_ERR_BAD_PARAMETER},     {"/run/self.pid", -1, TLIB_ERR_BAD_PARAMETER},
        {"/run/missing.pid", 0, TLIB_ERR_OPEN},   {"/run/junk.pid", 0, TLIB_ERR_OPEN},
        {"/run/huge.pid", 0, TLIB_ERR_OPEN},      {"/run/dead.pid", 0, TLIB_ERR_FAIL},
    };
    for (const auto &c : cases) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCProcSignalByPidFile(c.path, c.sig), -1) << (c.path ? c.path : "(null)");
        EXPECT_EQ(TLIBCErrGet(), c.code) << (c.path ? c.path : "(null)");
    }
    EXPECT_EQ(TLIBCProcAliveByPidFile("/run/dead.pid"), 0);
    // To kill(), 0 means the caller's process group and -1 every process it may signal, so neither
    // may pass for a living process.
    EXPECT_EQ(TLIBCProcIsAlive(0), 0);
    EXPECT_EQ(TLIBCProcIsAlive(-1), 0);
}

TEST(ProcInfo, ReadsTheStatusOfAProcess)
{
    // The call hands back a record through the pointer, and TLIBCProcFree releases it.
    TLIBPROCINFO *info = nullptr;
    ASSERT_EQ(TLIBCProcGetByPid(getpid(), &info), 0);
    EXPECT_EQ(info->pid, getpid());
    EXPECT_EQ(info->ppid, getppid());
    // The kernel keeps the first 15 characters of the program's name.
    EXPECT_EQ(std::string(info->name), std::string(program_invocation_short_name).substr(0, 15));
    // The state letter sits in the lowest byte. It is 'R' because the process asks about itself
    // and so must be running at that moment.
    EXPECT_EQ(static_cast<char>(info->state & 0xFF), 'R');
    EXPECT_EQ(info->uid, 0);
    EXPECT_EQ(info->euid, 0);
    TLIBCProcFree(info);

    pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    // Reaped first, so that /proc no longer has an entry for the pid.
    waitpid(dead, nullptr, 0);
    struct Case {
        int pid;
        TLIBPROCINFO **out;
        int code;
    } cases[] = {{0, &info, TLIB_ERR_BAD_PARAMETER}, {getpid(), nullptr, TLIB_ERR_BAD_PARAMETER},
                 {dead, &info, TLIB_ERR_FAIL}};
    for (const auto &c : cases) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCProcGetByPid(c.pid, c.out), -1) << c.pid;
        EXPECT_EQ(TLIBCErrGet(), c.code) << c.pid;
    }
    // Freeing null is allowed and does nothing that the test could see.
    TLIBCProcFree(nullptr);
}

TEST(ProcTable, FindsProcessesThroughPs)
{
    // Real processes have to stand behind the listed pids, so these objects must stay alive until
    // the last query.
    tarvtest::NamedProcess smbd1("/usr/sbin/smbd"), smbd2("/usr/sbin/smbd"), nmbd("/usr/sbin/nmbd");
    auto line = [](const tarvtest::NamedProcess &p, const char *rest) {
        return "  " + std::to_string(p.pid()) + " root      1234 S    " + rest + "\n";
    };
    // The last line holds the word smbd only as an argument of grep, under the test's own pid, so
    // the count expected below is 2 and not 3.
    auto ps = tarvtest::InstallStandIn("/bin/ps", line(smbd1, "/usr/sbin/smbd -D") + line(smbd2, "/usr/sbin/smbd -D") +
                                                      line(nmbd, "/usr/sbin/nmbd -D") +
                                                      "  " + tarvtest::OwnPid() + " root       500 S    /bin/grep smbd\n");
    int pids[8] = {0};
    EXPECT_EQ(TLIBCProcPs("smbd", pids, 8), 2);
    EXPECT_EQ(pids[0], smbd1.pid());
    EXPECT_EQ(pids[1], smbd2.pid());
    EXPECT_EQ(TLIBCProcPs("smbd", pids, 1), 2);  // counts beyond the room it was given
    EXPECT_EQ(TLIBCProcIsProcAlive("nmbd"), 1);
    EXPECT_EQ(TLIBCProcIsProcAlive("afpd"), 0);
    EXPECT_EQ(TLIBCProcNameIsRunning("nmbd"), 1);
    EXPECT_EQ(TLIBCProcNameIsRunning("afpd"), 0);
    EXPECT_EQ(ps.CommandLines()[0], "-Iwww");

    // A name is one word to the shell, whatever it holds.
    EXPECT_EQ(TLIBCProcPs("x'; touch /tmp/pwned; '", pids, 8), 0);
    // Inside a single-quoted shell word the quote in this name would end the word and run touch;
    // the missing file shows that no such command ran.
    EXPECT_EQ(TLIBCProcNameIsRunning("x'; touch /tmp/pwned; '"), 0);
    EXPECT_FALSE(Exists("/tmp/pwned"));

    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCProcIsProcAlive(nullptr), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(ProcModule, TellsLoadedModules)
{
    // Not being loaded is an ordinary answer, 0 with no error code; only the empty name is an
    // error.
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCProcModuleIsLoad("no_such_module_here"), 0);
    EXPECT_EQ(TLIBCErrGet(), 0);
    EXPECT_EQ(TLIBCProcModuleIsLoad("loop"), 1);
    EXPECT_EQ(TLIBCProcModuleIsLoad(""), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(ProcArgEscape, BackslashesEveryCharacter)
{
    char buf[16];
    // Each character takes two bytes and the end one more: "a b" needs 3 * 2 + 1 = 7.
    EXPECT_EQ(TLIBCProcArgEscape("a b", buf, 7), 0);
    EXPECT_STREQ(buf, "\\a\\ \\b");
    // One byte less fails, but the buffer still holds the pairs that fit whole, 4 bytes, and is
    // terminated.
    EXPECT_EQ(TLIBCProcArgEscape("a b", buf, 6), -1);
    EXPECT_STREQ(buf, "\\a\\ ");
    // An empty text needs just the terminating byte.
    EXPECT_EQ(TLIBCProcArgEscape("", buf, 1), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(TLIBCProcArgEscape(nullptr, buf, 16), -1);
}

namespace {

// The appliance's "ps -I" over this PID namespace's own processes: PID USER VSZ STAT COMMAND.
tarvtest::StandIn ProcessList()
{
    tarvtest::StandIn ps = tarvtest::InstallStandIn("/bin/ps");
    // The arguments in cmdline are separated by NUL bytes, which tr turns into spaces; a newline
    // inside an argument passes through and splits the line. Processes with an empty cmdline, such
    // as kernel threads and zombies, are left out. The closing exit 0 hides the failed test that a
    // skipped last entry leaves as status.
    ps.Script("for d in /proc/[0-9]*; do\n"
              "  cmd=$(tr '\\0' ' ' < \"$d/cmdline\" 2>/dev/null)\n"
              "  [ -n \"$cmd\" ] && echo \"${d#/proc/} root 900 S $cmd\"\n"
              "done\n"
              "exit 0\n");
    return ps;
}

// A copy of sleep under another name, sleeping until killed.
class Sleeper {
public:
    explicit Sleeper(const std::string &path, const std::vector<std::string> &args = {"600"})
    {
        // rfind from position 0 asks whether the path starts with "/tmp/". Only there is a copy
        // made; any other path must already be a program.
        if (path.rfind("/tmp/", 0) == 0)
            tarvtest::WriteFile(path, tarvtest::ReadFile("/bin/sleep"), 0755);
        pid_ = fork();
        if (pid_ == 0) {
            // The pointers refer to strings owned by path and args, which stay valid until exec
            // replaces the process.
            std::vector<char *> argv{const_cast<char *>(path.c_str())};
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            // A failed exec must not fall back into the test code, which the parent is running
            // too.
            _exit(127);
        }
        // Until exec is done the child is still this test program.
        for (int i = 0; i < 400; ++i) {
            // Looks up to 400 times with 5 ms between, about 2 seconds, until the command line
            // starts with the new path.
            const std::string cmdline = tarvtest::ReadFile("/proc/" + std::to_string(pid_) + "/cmdline");
            if (cmdline.compare(0, path.size(), path) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~Sleeper()
    {
        kill(pid_, SIGKILL);
        // Without the wait the killed child would stay in /proc as a zombie.
        waitpid(pid_, nullptr, 0);
    }
    // A copy would kill and reap the same pid a second time, when it may belong to another
    // process.
    Sleeper(const Sleeper &) = delete;
    Sleeper &operator=(const Sleeper &) = delete;

private:
    pid_t pid_ = -1;
};

}  // namespace

TEST(ProcNameIsRunningPidNs, OnlyTheProcessesOwnNameCounts)
{
    // Any user can start a program whose name or arguments hold a daemon's name.
    tarvtest::StandIn ps = ProcessList();
    Sleeper fake("/tmp/xsmbd-fake");
    Sleeper prefix("/tmp/smbd-old");
    tarvtest::NamedProcess titled("/home/eve/nmbd.smbd");
    Sleeper argument("/bin/sleep", {"600", "/usr/sbin/smbd"});
    // The first fake has smbd inside its name and the second at its start, so a search for part of
    // a name would find them.
    const char *const names[] = {"smbd", "/usr/sbin/smbd", "ddnsd"};
    for (const char *name : names)
        EXPECT_EQ(TLIBCProcNameIsRunning(name), 0) << name;
    EXPECT_EQ(ps.CommandLines().back(), "-I");

    // The real name does, by its path or by its base name.
    {
        tarvtest::NamedProcess smbd("/usr/sbin/smbd");
        EXPECT_EQ(TLIBCProcNameIsRunning("smbd"), 1);
        EXPECT_EQ(TLIBCProcNameIsRunning("/usr/sbin/smbd"), 1);
        // A match needs the whole path or the whole base name. "/sbin/smbd" is only the tail of
        // the path, and "mbd" only the tail of the name.
        EXPECT_EQ(TLIBCProcNameIsRunning("/sbin/smbd"), 0);
        EXPECT_EQ(TLIBCProcNameIsRunning("mbd"), 0);
    }
    // The daemon ended with the block above, so each call looks afresh and keeps no earlier
    // answer.
    EXPECT_EQ(TLIBCProcNameIsRunning("smbd"), 0);
    EXPECT_EQ(TLIBCProcNameIsRunning("xsmbd-fake"), 1);  // that one is its own name
    EXPECT_EQ(TLIBCProcNameIsRunning(""), 0);
    EXPECT_EQ(TLIBCProcNameIsRunning(nullptr), 0);
}

TEST(ProcQueriesPidNs, AnotherUsersProcessUnderADaemonsNameIsNotRunning)
{
    // The listing says "root" for every process, as a listing any user can shape would:
    // only the process's own real uid counts.
    tarvtest::StandIn ps = ProcessList();
    int pids[8] = {0};
    for (const char *daemon : {"/usr/tarv/sbin/ddnsd", "/sbin/dhcpcd"}) {
        SCOPED_TRACE(daemon);
        {
            tarvtest::NamedProcess fake(daemon, {}, tarvtest::kOtherUid);
            // Proves that the process is there, so the zeros below come from its uid and not from
            // a failed start.
            ASSERT_TRUE(tarvtest::Exists("/proc/" + std::to_string(fake.pid())));
            EXPECT_EQ(TLIBCProcNameIsRunning(daemon), 0);
            EXPECT_EQ(TLIBCProcPs(daemon, pids, 8), 0);
            EXPECT_EQ(TLIBCProcIsProcAlive(daemon), 0);
        }
        // Same name, but started without another uid: the owner is the one thing that changes the
        // answers to 1.
        tarvtest::NamedProcess real(daemon);
        EXPECT_EQ(TLIBCProcNameIsRunning(daemon), 1);
        ASSERT_EQ(TLIBCProcPs(daemon, pids, 8), 1);
        EXPECT_EQ(pids[0], real.pid());
        EXPECT_EQ(TLIBCProcIsProcAlive(daemon), 1);
    }
}

TEST(ProcNameIsRunning, TheListingNamesThePidsAndTheProcessesTellWhatTheyRun)
{
    // A line of the listing is a pid at its start (a header line names none); the process
    // under that pid tells what it runs, whatever the rest of the line says.
    tarvtest::NamedProcess smbd("/usr/sbin/smbd");
    const std::string daemon = std::to_string(smbd.pid()), own = tarvtest::OwnPid();
    struct Case {
        std::string listing;
        int smbd;
    } cases[] = {
        {"  " + daemon + " root      1234 S    /usr/sbin/smbd -D\n", 1},
        {"  " + daemon + " eve        500 S    /bin/sh\n", 1},
        {"  PID USER  COMMAND\n " + daemon + " root  /usr/sbin/smbd -D\n", 1},
        {"  " + own + " eve        500 S    nmbd\n  " + daemon + " root 900 S /usr/sbin/smbd\n", 1},
        // Root's own process (the test) is no daemon because a line says so.
        {"  " + own + " root      1234 S    /usr/sbin/smbd -D\n", 0},
        {"  " + own + " root      1234 S    smbd\n", 0},
        {"  PID USER  COMMAND\n", 0},
        {"", 0},
    };
    // In the second case the line claims eve and /bin/sh, yet the answer is 1, as the pid is that
    // of the real smbd. The lines under the test's own pid claim smbd and give 0.
    for (const Case &c : cases) {
        tarvtest::InstallStandIn("/bin/ps", c.listing);
        EXPECT_EQ(TLIBCProcNameIsRunning("smbd"), c.smbd) << c.listing;
    }
}

namespace {

// Another user's process under a chosen title (its argv[0]) with arguments of its choosing
// after its own ("-c", "sleep 600; :"), as a listing shows it; killed when the object goes.
class UsersProcess {
public:
    UsersProcess(const std::string &title, const std::vector<std::string> &more)
    {
        // bash takes what follows the -c script as $0, $1 and so on: the script ignores them, but
        // they show in the command line. The final ":" keeps bash from replacing itself with
        // sleep, which would lose the title.
        std::vector<std::string> argv = {title, "-c", "sleep 600; :"};
        argv.insert(argv.end(), more.begin(), more.end());
        pid_ = fork();
        if (pid_ == 0) {
            // Groups go first and the uid last, because a process that has given up root may no
            // longer change its groups. Setting real, effective and saved ids together leaves no
            // way back.
            if (setgroups(0, nullptr) != 0 || setresgid(100, 100, 100) != 0 ||
                setresuid(tarvtest::kOtherUid, tarvtest::kOtherUid, tarvtest::kOtherUid) != 0)
                _exit(126);
            std::vector<char *> args;
            for (const std::string &a : argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            // The file run is bash, while args[0] is the chosen title; the two need not agree.
            execv("/bin/bash", args.data());
            _exit(127);
        }
        for (int i = 0; i < 400; ++i) {
            const std::string cmdline = tarvtest::ReadFile("/proc/" + std::to_string(pid_) + "/cmdline");
            // Compares one byte more than the title, its ending NUL, so the whole of argv[0] must
            // match and not just its beginning. Until exec the command line is still the test
            // program's.
            if (cmdline.compare(0, title.size() + 1, title + std::string(1, '\0')) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~UsersProcess()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    UsersProcess(const UsersProcess &) = delete;
    UsersProcess &operator=(const UsersProcess &) = delete;

private:
    pid_t pid_ = -1;
};

}  // namespace

TEST(ProcQueriesPidNs, AnotherUsersLongOrManyLinedArgumentsMakeNoProcessOfTheirOwn)
{
    // The listing shows every process as root's, as one any user can shape would. Pid 1,
    // root's, runs no daemon: a piece of a long line or a line inside an argument that
    // starts with its pid must not make it one.
    tarvtest::StandIn ps = ProcessList();
    // 700 arguments "1" make a line of over 1400 characters. A reader with a shorter buffer would
    // take up the rest as a new line, "1 1 1 ...", which starts with pid 1. In the other cases the
    // text after the newline is shaped like a complete line for pid 1.
    struct Case {
        const char *what;
        const char *daemon;
        const char *title;
        std::vector<std::string> args;
    } cases[] = {
        {"700 arguments", "/sbin/dhcpcd", "/sbin/dhcpcd", std::vector<std::string>(700, "1")},
        {"a newline in an argument", "/sbin/dhcpcd", "/usr/bin/eve", {"x\n1 root 900 S /sbin/dhcpcd -B eth0"}},
        {"a newline in an argument", "/usr/tarv/sbin/ddnsd", "/usr/bin/eve",
         {"x\n1 root 900 S /usr/tarv/sbin/ddnsd"}},
    };
    int pids[8] = {0};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + c.daemon);
        {
            UsersProcess user(c.title, c.args);
            EXPECT_EQ(TLIBCProcPs(c.daemon, pids, 8), 0);
            EXPECT_EQ(TLIBCProcIsProcAlive(c.daemon), 0);
            EXPECT_EQ(TLIBCProcNameIsRunning(c.daemon), 0);
        }
        // Root's daemon beside it counts once, under its own pid.
        UsersProcess user(c.title, c.args);
        tarvtest::NamedProcess real(c.daemon);
        // Clears the pid left by the round before, so the check below sees only what this call
        // stored.
        pids[0] = 0;
        EXPECT_EQ(TLIBCProcPs(c.daemon, pids, 8), 1);
        EXPECT_EQ(pids[0], real.pid());
        EXPECT_EQ(TLIBCProcIsProcAlive(c.daemon), 1);
        EXPECT_EQ(TLIBCProcNameIsRunning(c.daemon), 1);
    }
}

TEST(ProcPidFile, APlantAtThePidFilesNameIsReplaced)
{
    // A pid file in "/tmp" that another user put there first: root neither writes through
    // the link nor into the user's file, does not wait on the FIFO, and moves the directory
    // aside.
    constexpr const char *kPidFile = "/tmp/daemon.pid";
    for (const tarvtest::PlantCase &c : tarvtest::AllPlants()) {
        SCOPED_TRACE(c.what);
        // Each round starts from an empty name, as the one before left root's new pid file there.
        tarvtest::RemoveAll(kPidFile);
        ASSERT_TRUE(tarvtest::PlantAt(kPidFile, c.plant, "1\n"));
        ASSERT_EQ(TLIBCProcPidFileWrite(kPidFile), 0);
        EXPECT_EQ(ReadFile(kPidFile), std::to_string(getpid()) + "\n");
        // The text of the victim file is unchanged, so nothing was written through a planted link.
        EXPECT_EQ(ReadFile(tarvtest::kVictim), tarvtest::kVictimText);
        struct stat st {};
        // lstat looks at the name itself; stat would follow a link left in place and report its
        // target as a regular file.
        ASSERT_EQ(lstat(kPidFile, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
    }
    // Root's own pid file is written over in place.
    tarvtest::RemoveAll(kPidFile);
    // The old text is longer than a short pid, so the file must also be cut: pid 42 written over
    // it without that would leave "42\n456789\n".
    WriteFile(kPidFile, "123456789\n");
    struct stat before {};
    ASSERT_EQ(stat(kPidFile, &before), 0);
    ASSERT_EQ(TLIBCProcPidFileWrite(kPidFile), 0);
    EXPECT_EQ(ReadFile(kPidFile), std::to_string(getpid()) + "\n");
    struct stat after {};
    ASSERT_EQ(stat(kPidFile, &after), 0);
    // The same inode means that the file was rewritten, not replaced by a new one under the same
    // name.
    EXPECT_EQ(after.st_ino, before.st_ino);
}
