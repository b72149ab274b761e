// The service manager, with stand-in service scripts and tools that write one line each
// into a shared call log, and daemons of the test's own that count their hang-ups. The
// suites run in a PID namespace of their own, so no signal can reach the machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <syslog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "proc/tool.h"
#include "tarv/error.h"
#include "tarv/lock.h"
#include "tarv/service.h"
#include "tarv_test.h"

namespace {

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

const char kCallLog[] = "/tmp/calls";
const char kRcDir[] = "/usr/tarv/etc/rc.d/";

// A stand-in that logs "<name> <args>" and exits with status.
void LoggingStandIn(const std::string &path, int status = 0)
{
    std::string name = path.substr(path.rfind('/') + 1);
    tarvtest::InstallStandIn(path).Script("echo \"" + name + " $*\" >> " + kCallLog + "; exit " +
                                          std::to_string(status));
}

// Reset() walks this list and looks each name up in the row's map, so a status chosen for a script
// that is not listed here would have no effect.
const char *const kAllScripts[] = {
    "S81atalk.sh",     "S80samba.sh",       "S99ftpd.sh",         "S99sftpd.sh",       "S86tarvxvm.sh",
    "S66tarvindexd.sh", "S20pgsql.sh",      "S21mysql.sh",        "S23tarvlogd.sh",    "S82camwatch.sh",
    "S97apache-sys.sh", "S97apache-user.sh", "S97apache-webdav.sh", "S55cupsd.sh",      "S56gcpd.sh",
    "S04crond.sh",     "S77tarvmkthumbd.sh", "S88tarvmkflvd.sh",  "S83nfsd.sh",        "S99avahi.sh",
    "S13tarvrelayd.sh", "S23tarvlogd.sh",   "S78iscsitrg.sh",     "S11nslcd.sh",       "S10slapd.sh",
    "S02pppoerelay.sh", "S84rsyncd.sh",     "S85tarvnetbkpd.sh",  "S95sshd.sh",
};

std::vector<std::string> Calls()
{
    std::vector<std::string> out;
    if (!Exists(kCallLog))
        return out;
    std::istringstream in(ReadFile(kCallLog));
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

class NetServicePidNs : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::MakeDirs("/tmp/lock");
        // The three services are on by default here; tests that need one off, or a joined domain,
        // write the whole file again.
        WriteFile("/etc/tarvinfo.conf", "runafp=\"yes\"\nrunsamba=\"yes\"\nrunftpd=\"yes\"\n");
        WriteFile("/etc.defaults/tarvinfo.conf", "supportssh=\"no\"\n");
        Reset({});
        LoggingStandIn("/usr/bin/killall");
        LoggingStandIn("/usr/sbin/exportfs");
        LoggingStandIn("/usr/tarv/bin/tarvsshdutils");
        Ps("");
    }
    void TearDown() override { tarv::proc::SetToolTimeoutDefaultMsForTests(0); }

    // Both markers are negative so that they cannot be mistaken for an exit status, which a
    // process reports as 0 to 255.
    static constexpr int kMissing = -1;
    static constexpr int kKilledOnStop = -2;
    // Every script logs and exits 0, unless the row chose another status.
    static void Reset(const std::map<std::string, int> &status)
    {
        // The log goes first, so that the calls of an earlier row cannot be counted for the next
        // one.
        tarvtest::RemoveAll(kCallLog);
        for (const char *s : kAllScripts) {
            auto it = status.find(s);
            if (it != status.end() && it->second == kMissing)
                tarvtest::RemoveAll(std::string(kRcDir) + s);
            else if (it != status.end() && it->second == kKilledOnStop)
                tarvtest::InstallStandIn(std::string(kRcDir) + s)
                    .Script(std::string("if [ \"$1\" = stop ]; then kill -KILL $$; fi; echo \"") + s + " $*\" >> " +
                            kCallLog);
            else
                LoggingStandIn(std::string(kRcDir) + s, it == status.end() ? 0 : it->second);
        }
    }
    static void Ps(const std::string &lines) { tarvtest::InstallStandIn("/bin/ps", lines); }
};

// Rows share nothing: scripts, log and process listing are set up again for each one. Two things
// are compared, the result bits and the exact order of the logged calls, because a wrong order
// could still give the right bits.
TEST_F(NetServicePidNs, RunsTheChosenBlocksInOrderWithTheirResultBits)
{
    // Mask 0x20 alone gives these six bits, together 0x212130, and a start under it runs six
    // scripts. Adding mask 0x2 or 0x80000 changes nothing in the sum, since their bits are already
    // part of it.
    const int kDbBits = 0x20 | 0x10 | 0x200000 | 0x2000 | 0x100 | 0x10000;
    // A listing that has processes, one of them a bracketed kernel thread, but no [nfsd]. The
    // reload must find the name itself, not just any bracketed entry.
    const std::string kOtherProcesses = "  101 root 1234 S /usr/sbin/smbd -D\n  102 root 0 SW [kworker/0:1]\n";
    struct Row {
        const char *what;
        // Mask bits and result bits are numbered differently: mask 0x8 restarts S04crond.sh and
        // comes back as 0x4000.
        uint32_t mask;
        // The rows use 1 for stop, 2 for start, 3 for restart and 4 for reload. With 0 or 5 a full
        // mask still runs nothing and gives 0.
        int action;
        // How a status counts depends on block and action. S81atalk.sh with status 1 gives 0x1 on
        // start but 0 on stop. A restart goes on to the start after a stop with status 1
        // (thumbnail row), but not after a stop that was killed (cron row).
        std::map<std::string, int> status;
        std::string ps;
        // The database group has a fixed order: a stop takes the four dependent scripts down
        // first, S82 to S23, then S20 and S21. A restart does the same stops, restarts S20 and
        // S21, and starts the four again in the reverse order.
        std::vector<std::string> calls;
        int result;
    } rows[] = {
        {"media server inside the database group", 0x22, 2, {}, "",
         {"S20pgsql.sh start", "S21mysql.sh start", "S23tarvlogd.sh start", "S66tarvindexd.sh start",
          "S86tarvxvm.sh start", "S82camwatch.sh start"},
         kDbBits},
        {"log daemon twice", 0x20 | 0x80000, 3, {}, "",
         {"S82camwatch.sh stop", "S86tarvxvm.sh stop", "S66tarvindexd.sh stop", "S23tarvlogd.sh stop",
          "S20pgsql.sh restart", "S21mysql.sh restart", "S23tarvlogd.sh start", "S66tarvindexd.sh start",
          "S86tarvxvm.sh start", "S82camwatch.sh start", "S23tarvlogd.sh restart"},
         kDbBits},
        {"database stop order", 0x20, 1, {}, "",
         {"S82camwatch.sh stop", "S86tarvxvm.sh stop", "S66tarvindexd.sh stop", "S23tarvlogd.sh stop",
          "S20pgsql.sh stop", "S21mysql.sh stop"},
         kDbBits},
        {"AFP start counts a failing script", 0x1, 2, {{"S81atalk.sh", 1}}, "", {"S81atalk.sh start"}, 0x1},
        {"AFP stop needs status 0", 0x1, 1, {{"S81atalk.sh", 1}}, "", {"S81atalk.sh stop"}, 0},
        {"ok against ran", 0x80000 | 0x2, 2, {{"S23tarvlogd.sh", 1}, {"S86tarvxvm.sh", 1}}, "",
         {"S86tarvxvm.sh start", "S23tarvlogd.sh start"}, 0x100},
        {"cron restart without its script", 0x8, 3, {{"S04crond.sh", kMissing}}, "", {}, 0},
        {"cron restart whose stop is killed", 0x8, 3, {{"S04crond.sh", kKilledOnStop}}, "", {}, 0},
        {"camera restart whose stop is killed", 0x2000, 3, {{"S82camwatch.sh", kKilledOnStop}}, "", {}, 0},
        {"cron restart", 0x8, 3, {}, "", {"S04crond.sh stop", "S04crond.sh start"}, 0x4000},
        {"thumbnail restart whose stop fails still starts", 0x80, 3, {{"S77tarvmkthumbd.sh", 1}}, "",
         {"S77tarvmkthumbd.sh stop", "S77tarvmkthumbd.sh start"}, 0x8000},
        {"printing counts a script that is ok", 0x400, 4, {{"S55cupsd.sh", 1}}, "",
         {"S55cupsd.sh reload", "S56gcpd.sh reload"}, 0x800},
        {"entries without a script", 0x200 | 0x800, 1, {}, "", {}, 0x40 | 0x1000},
        {"entries without a script under the database group", 0x200 | 0x800 | 0x20, 2, {}, "",
         {"S20pgsql.sh start", "S21mysql.sh start", "S23tarvlogd.sh start", "S66tarvindexd.sh start",
          "S86tarvxvm.sh start", "S82camwatch.sh start"},
         kDbBits},
        {"relay reload is a hup", 0x40000, 4, {}, "", {"S13tarvrelayd.sh hup"}, 0x100000},
        {"NFS reload without nfsd", 0x8000, 4, {}, kOtherProcesses, {}, 0x40000},
        {"NFS reload with nfsd", 0x8000, 4, {}, kOtherProcesses + "  " + tarvtest::ListedPid("[nfsd]") + " root 0 SW [nfsd]\n", {"exportfs -ar"},
         0x40000},
        {"action 0", 0xFFFFFFFFu, 0, {}, "", {}, 0},
        {"action 5", 0xFFFFFFFFu, 5, {}, "", {}, 0},
    };
    for (const Row &r : rows) {
        Reset(r.status);
        Ps(r.ps);
        // With a null change no hook call is expected and the mask alone selects the blocks.
        EXPECT_EQ(TLIBNetService(r.mask, r.action, nullptr), r.result) << r.what;
        EXPECT_EQ(Calls(), r.calls) << r.what;
    }
}

TEST_F(NetServicePidNs, FileSharingReloadSignalsTheDaemonsInOrder)
{
    for (bool joined : {true, false}) {
        // The daemons are made inside the loop, so each pass counts hang-ups from zero and the
        // expected 1 is per pass. Their pids are new as well, hence the pid files written again
        // below.
        tarvtest::NamedProcess afpd("afpd", {SIGHUP});
        tarvtest::NamedProcess nmbd("nmbd", {SIGHUP});
        tarvtest::NamedProcess smbd("smbd", {SIGHUP});
        tarvtest::NamedProcess winbindd("winbindd", {SIGHUP});
        WriteFile("/var/run/afpd.pid", std::to_string(afpd.pid()) + "\n");
        WriteFile("/var/run/nmbd.pid", std::to_string(nmbd.pid()) + "\n");
        WriteFile("/var/run/smbd.pid", std::to_string(smbd.pid()) + "\n");
        WriteFile("/var/run/winbindd.pid", std::to_string(winbindd.pid()) + "\n");
        WriteFile("/usr/tarv/etc/afpd.conf", "- -tcp -ddp\n");
        // The upper-case "YES" has to count as joined. The second pass differs in this value
        // alone.
        WriteFile("/etc/tarvinfo.conf", std::string("runafp=\"yes\"\nrunsamba=\"yes\"\nrunftpd=\"yes\"\n") +
                                            "domainjoined=\"" + (joined ? "YES" : "no") + "\"\n");
        tarvtest::MakeDirs("/tmp/webfm");
        // Two files that differ in their ending: the reload has to delete the one ending in
        // .domain.validshare and leave the other.
        WriteFile("/tmp/webfm/admin.webfm.domain.validshare", "x");
        WriteFile("/tmp/webfm/admin.webfm.other", "x");
        Reset({});
        Ps("  " + tarvtest::ListedPid("[nfsd]") + " root 0 SW [nfsd]\n");

        // The sum is 0x1004000D in both passes, so the result does not tell whether winbindd was
        // signalled.
        EXPECT_EQ(TLIBServiceFileSharingReload(), 0x1 | 0x4 | 0x8 | 0x10000000 | 0x40000) << joined;
        EXPECT_EQ(Calls(), (std::vector<std::string>{"killall -HUP papd", "killall -HUP ftpd",
                                                     "tarvsshdutils --hup sftpd", "exportfs -ar"}))
            << joined;
        EXPECT_EQ(afpd.Signals(SIGHUP), 1);
        EXPECT_EQ(nmbd.Signals(SIGHUP), 1);
        EXPECT_EQ(smbd.Signals(SIGHUP), 1);
        // This count is the check that tells the two passes apart: one hang-up in a joined domain,
        // none otherwise.
        EXPECT_EQ(winbindd.Signals(SIGHUP, joined ? 2000 : 300), joined ? 1 : 0);
        EXPECT_FALSE(Exists("/tmp/webfm/admin.webfm.domain.validshare"));
        EXPECT_TRUE(Exists("/tmp/webfm/admin.webfm.other"));
    }
}

TEST_F(NetServicePidNs, ReloadWithoutRunningDaemonsSignalsNothing)
{
    // The AFP daemons are left alone while no transport is on or the service is off.
    tarvtest::NamedProcess afpd("afpd", {SIGHUP});
    // The pid file names a live process, so a count of zero cannot come from a daemon that could
    // not be reached.
    WriteFile("/var/run/afpd.pid", std::to_string(afpd.pid()) + "\n");
    WriteFile("/usr/tarv/etc/afpd.conf", "- -notcp -noddp\n");
    EXPECT_EQ(TLIBNetService(0x1, 4, nullptr), 0);
    WriteFile("/usr/tarv/etc/afpd.conf", "- -tcp\n");
    EXPECT_EQ(TLIBNetService(0x1, 4, nullptr), 0);
    WriteFile("/usr/tarv/etc/afpd.conf", "- -tcp -noddp\n");
    // TCP is on in the line above, so it is the "No" that has to hold the signal back; its capital
    // letter must not matter.
    WriteFile("/etc/tarvinfo.conf", "runafp=\"No\"\nrunftpd=\"no\"\n");
    EXPECT_EQ(TLIBNetService(0x1 | 0x10, 4, nullptr), 0);
    // One count after the three calls covers them together, because the same process stood there
    // throughout.
    EXPECT_EQ(afpd.Signals(SIGHUP, 300), 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(NetServicePidNs, BadPidFilesSendNoSignalAnywhere)
{
    // A daemon with the right name runs while its pid file is bad, which shows that the reload
    // does not fall back to searching by name.
    tarvtest::NamedProcess webdav("httpd-webdav", {SIGHUP});
    // The test itself is in the process group a pid of 0 would reach.
    signal(SIGHUP, SIG_IGN);
    // Samba and the domain are switched on so that the bad pid files are the one thing that can
    // stop these signals.
    WriteFile("/etc/tarvinfo.conf", "runsamba=\"yes\"\ndomainjoined=\"yes\"\n");
    // For kill(), 0 means the caller's process group and -1 every process it may signal, while 1
    // is the init process of the PID namespace. Text that is no number must not turn into one of
    // these.
    for (const char *bad : {"0\n", "-1\n", "1\n", "garbage\n"}) {
        for (const char *f : {"/var/run/httpd-sys.pid", "/var/run/httpd-user.pid", "/var/run/httpd-webdav.pid",
                              "/var/run/crond.pid", "/var/run/nmbd.pid", "/var/run/smbd.pid",
                              "/var/run/winbindd.pid"})
            WriteFile(f, bad);
        EXPECT_EQ(TLIBNetService(0x80000000u | 0x40 | 0x400000 | 0x8 | 0x4, 4, nullptr), 0) << bad;
        EXPECT_EQ(TLIBServiceDDNSDaemonAction(4), 0) << bad;  // no ddnsd in the listing
    }
    EXPECT_EQ(webdav.Signals(SIGHUP, 300), 0);

    // The counter-check: with a real pid in the file the same mask bit sends one hang-up and gives
    // 0x200.
    WriteFile("/var/run/httpd-webdav.pid", std::to_string(webdav.pid()) + "\n");
    EXPECT_EQ(TLIBNetService(0x400000, 4, nullptr), 0x200);
    EXPECT_EQ(webdav.Signals(SIGHUP), 1);
}

TEST_F(NetServicePidNs, NetworkChangeWidensTheMaskBetweenTheHooks)
{
    tarvtest::MakeDirs("/usr/libexec/service");
    // The hook answers the version question and exits before the echo, so that question leaves no
    // line in the log. Its mode must let it be executed.
    WriteFile("/usr/libexec/service/note",
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then echo 1.0; exit 0; fi\n"
              "echo \"hook $1 $SERVICE_IP_CHANGE $SERVICE_HOSTNAME_CHANGE $SERVICE_MTU_CHANGE "
              "$SERVICE_DAEMON_ACTION $RESULT\" >> /tmp/calls\n",
              0755);
    Reset({{"S02pppoerelay.sh", kMissing}});
    // The three 7s must not reach the hooks: they have to see "1 0 0", which follows from the IP
    // flag in the last field.
    TLIB_NET_SERVICE_CHANGE change = {7, 7, 7, TLIB_NET_SERVICE_CHANGE_IP};
    TLIBCErrSetCode(0);
    // The mask passed in is 0, so these six bits come from the change alone. The sum is 0x58000D,
    // and the POST hook gets it in decimal, 5767181.
    const int expected = 0x1 | 0x4 | 0x8 | 0x80000 | 0x100000 | 0x400000;
    EXPECT_EQ(TLIBNetService(0, 3, &change), expected);
    // The missing script's code stood before the POST phase: it is the caller's.
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_SUCH_FILE);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"hook --pre 1 0 0 3 0", "S81atalk.sh stop", "S81atalk.sh start",
                                                 "S80samba.sh stop", "S80samba.sh start", "S99ftpd.sh restart",
                                                 "S99avahi.sh restart", "S13tarvrelayd.sh restart",
                                                 "S78iscsitrg.sh restart",
                                                 "hook --post 1 0 0 3 " + std::to_string(expected)}));
}

// Whether another process can take the service-manager lock at once.
bool OtherProcessTakesLock(int lock)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // The child starts with copies of the parent's descriptors. Closing the lock ones first
        // makes it ask for the lock as a separate process instead of through what it inherited.
        TLIBCFileLockCloseAll();
        // LOCK_NB turns a held lock into an immediate failure. _exit() leaves without running the
        // test program's own exit handlers in the child.
        _exit(TLIBCFileLock(lock | LOCK_EX | LOCK_NB, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(NetServicePidNs, LockAndHookFailuresRunNothing)
{
    // Held by another process: about five seconds, then -1.
    int ready[2];
    // The pipe orders the two processes: the holder reports 'y' once it has the lock, and the
    // parent starts its clock after that.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        TLIBCFileLockCloseAll();
        const char c = TLIBCFileLock(TLIB_LOCK_SRVMGR | LOCK_EX, 0) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TLIBNetService(0x1, 2, nullptr), -1);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Half a second of slack below the expected five seconds.
    EXPECT_GE(waited, 4.5);
    EXPECT_TRUE(tarvtest::SyslogContains("lock failed"));
    // The lock ends with the process that holds it, so the holder is killed and reaped before the
    // next part needs the lock free.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{});

    // The hook record cannot be set up: -1, and the lock is free for others at once. The
    // hook folder cannot be listed when the lock file takes the last descriptor allowed.
    tarvtest::MakeDirs("/usr/libexec/service");
    ASSERT_EQ(TLIBCFileLockCheckDir(), 0);
    tarvtest::SyslogClear();
    syslog(LOG_INFO, "the log socket is open before the limit");
    // dup() returns the lowest free descriptor. If that is 5, the limit below becomes 6, which
    // allows 0 to 5: the lock file takes 5 and the next open fails.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    TLIB_NET_SERVICE_CHANGE change = {0, 0, 0, TLIB_NET_SERVICE_CHANGE_HOSTNAME};
    const int result = TLIBNetService(0x1, 2, &change);
    // The limit goes back before the result is checked, because the checks below fork, read files
    // and need descriptors themselves.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(OtherProcessTakesLock(TLIB_LOCK_SRVMGR));
    EXPECT_EQ(Calls(), std::vector<std::string>{});
    EXPECT_TRUE(tarvtest::SyslogContains("Fail to do plugin init"));
    EXPECT_TRUE(tarvtest::SyslogContains("Fail to execute service plugin (POST)"));

    // Nothing asked for: refused before the lock.
    TLIB_NET_SERVICE_CHANGE none = {1, 2, 3, 0};
    // The second entry has values in its first three fields but no flag, and has to be refused
    // just like no change at all.
    const TLIB_NET_SERVICE_CHANGE *refused[] = {nullptr, &none};
    for (const TLIB_NET_SERVICE_CHANGE *ch : refused) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBNetService(0, 2, ch), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_TRUE(tarvtest::SyslogContains("TLIBNetService(") && tarvtest::SyslogContains("  bad parameter"));
}

}  // namespace
