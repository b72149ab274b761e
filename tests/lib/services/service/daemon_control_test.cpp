// The DDNS, FTP and PPPoE controls, with stand-in scripts and tools and a stand-in process
// listing. Suites that send signals run in a PID namespace of their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "io_faults.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "tarv/service.h"
#include "as_user.h"
#include "tarv_test.h"

namespace {

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

// Reads one settings key for comparison. A lookup result of zero or less becomes "<absent>", so a
// lost key cannot be mistaken for "no".
std::string InfoKey(const char *key)
{
    char value[64] = "";
    if (TLIBCFileGetKeyValue("/etc/tarvinfo.conf", key, value, sizeof value, 0) <= 0)
        return "<absent>";
    return value;
}

// Tells whether the lock is free by trying it from a child, because a lock this process still held
// might not stand in its own way. The child exits with 0 if it got the lock.
bool OtherProcessTakesExclusive(int lock)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Drops the lock files inherited through fork before trying. A flock lock belongs to the
        // open file that parent and child share, so without this the child could take over a lock
        // the parent still holds.
        TLIBCFileLockCloseAll();
        // LOCK_NB makes a held lock fail at once instead of blocking the test. _exit skips the
        // test program's exit handlers and leaves its buffered output to the parent.
        _exit(TLIBCFileLock(lock | LOCK_EX | LOCK_NB, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DdnsPidNs : public ::testing::Test {};

TEST_F(DdnsPidNs, HangUpReachesBothDaemonsOnlyWhileTheClientRuns)
{
    auto script = tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S09DDNS.sh");
    tarvtest::NamedProcess ddnsd("/usr/tarv/sbin/ddnsd", {SIGHUP});
    tarvtest::NamedProcess heartbeatd("heartbeatd", {SIGHUP});
    WriteFile("/var/run/ddnsd.pid", std::to_string(ddnsd.pid()) + "\n");
    WriteFile("/var/run/heartbeatd.pid", std::to_string(heartbeatd.pid()) + "\n");

    // The listing shows no client although both pid files name live processes. Both actions return
    // 0 and no signal goes out, so the listing decides and not the pid files.
    tarvtest::InstallStandIn("/bin/ps", "  40 root 900 S /usr/sbin/nmbd -D\n");
    EXPECT_EQ(TLIBServiceDDNSDaemonAction(4), 0);
    EXPECT_EQ(TLIBServiceDDNSDaemonAction(1), 0);
    EXPECT_EQ(ddnsd.Signals(SIGHUP, 300), 0);
    EXPECT_EQ(heartbeatd.Signals(SIGHUP, 300), 0);

    // Now the listing holds the client's real pid, and one hang-up reaches both daemons.
    tarvtest::InstallStandIn("/bin/ps", "  " + std::to_string(ddnsd.pid()) + " root 900 S /usr/tarv/sbin/ddnsd\n");
    EXPECT_EQ(TLIBServiceDDNSDaemonAction(4), 1);
    EXPECT_EQ(ddnsd.Signals(SIGHUP), 1);
    EXPECT_EQ(heartbeatd.Signals(SIGHUP), 1);

    // The heartbeat daemon's hang-up is no condition; the client's is.
    WriteFile("/var/run/heartbeatd.pid", "0\n");
    EXPECT_EQ(TLIBServiceDDNSDaemonAction(4), 1);
    WriteFile("/var/run/ddnsd.pid", "1\n");
    EXPECT_EQ(TLIBServiceDDNSDaemonAction(4), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to do action 4 on DDNS daemon"));

    // Numbers outside 1 to 4 return 1 and do nothing.
    for (int other : {0, 5})
        EXPECT_EQ(TLIBServiceDDNSDaemonAction(other), 1) << other;
    // Still empty: the hang-up does not go through the script, and the stop asked for earlier
    // found no client to stop.
    EXPECT_TRUE(script.CommandLines().empty());

    // The client is still listed, so action 1 now runs the script with "stop"; action 3 runs it
    // with "restart".
    EXPECT_EQ(TLIBServiceDDNSDaemonAction(1), 1);
    EXPECT_EQ(TLIBServiceDDNSDaemonAction(3), 1);
    EXPECT_EQ(script.CommandLines(), (std::vector<std::string>{"stop", "restart"}));
    // Unlike the FTP control below, a non-zero exit status of this script is a failure.
    script.Answer("", 1);
    EXPECT_EQ(TLIBServiceDDNSDaemonAction(2), -1);
}

class FtpControl : public ::testing::Test {
protected:
    // The FTP functions lock the settings, and the lock files need their directory.
    void SetUp() override { tarvtest::MakeDirs("/tmp/lock"); }
};

TEST_F(FtpControl, RunningMeansAProcessNamedFtpd)
{
    WriteFile("/etc/tarvinfo.conf", "runftpd=\"yes\"\n");
    // Three near misses whose names merely end in "ftpd", one with a colon after it. A search for
    // the bare text would count them as the daemon.
    const std::string others = "  10 root 900 S /usr/sbin/tftpd -s /tftp\n"
                               "  11 root 900 S sftpd: bob@internal-sftp\n"
                               "  12 root 900 S /usr/bin/sftpd\n";
    tarvtest::InstallStandIn("/bin/ps", others);
    EXPECT_EQ(TLIBServiceFTPIsRunning(), 0);
    {
        // Another user's program of that name is not the daemon.
        tarvtest::NamedProcess fake("/usr/bin/ftpd", {}, tarvtest::kOtherUid);
        // The listing claims root for this pid while the process runs as another user, so the
        // owner has to be taken from the process itself.
        tarvtest::InstallStandIn("/bin/ps", others + "  " + std::to_string(fake.pid()) + " root 900 S /usr/bin/ftpd -D\n");
        EXPECT_EQ(TLIBServiceFTPIsRunning(), 0);
    }
    tarvtest::InstallStandIn("/bin/ps", others + "  " + tarvtest::ListedPid("/usr/bin/ftpd") + " root 900 S /usr/bin/ftpd -D\n");
    EXPECT_EQ(TLIBServiceFTPIsRunning(), 1);
    EXPECT_EQ(TLIBServiceFTPIsEnabled(), 1);

    WriteFile("/etc/tarvinfo.conf", "runftpd=\"no\"\n");
    // The listing still shows the daemon, but with the key at no the answer is 0.
    EXPECT_EQ(TLIBServiceFTPIsRunning(), 0);
    EXPECT_EQ(TLIBServiceFTPIsEnabled(), 0);
    EXPECT_TRUE(OtherProcessTakesExclusive(TLIB_LOCK_TARVINFO));
}

TEST_F(FtpControl, EnableTakesOnlyZeroOrOne)
{
    WriteFile("/etc/tarvinfo.conf", "runftpd=\"no\"\n");
    auto script = tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S99ftpd.sh", "", 1);
    // 0x10001 has 1 in its low 16 bits, so it would pass for a valid value if the argument were
    // narrowed before the check.
    for (int bad : {2, -1, 0x10001}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBServiceFTPEnable(bad), -1) << bad;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER) << bad;
    }
    EXPECT_EQ(InfoKey("runftpd"), "no");
    EXPECT_EQ(TLIBServiceFTPEnable(1), 0);  // an exit status is no failure to run it
    EXPECT_EQ(InfoKey("runftpd"), "yes");
    EXPECT_EQ(TLIBServiceFTPEnable(0), 0);
    EXPECT_EQ(InfoKey("runftpd"), "no");
    // One start and one stop: the refused values did not run the script.
    EXPECT_EQ(script.CommandLines(), (std::vector<std::string>{"start", "stop"}));
    tarvtest::RemoveAll(script.path());
    // Without the script the call fails, yet the key stays at "yes": it is written before the
    // script is run and not put back.
    EXPECT_EQ(TLIBServiceFTPEnable(1), -1);
    EXPECT_EQ(InfoKey("runftpd"), "yes");
}

class PppoeConf : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::MakeDirs("/etc/ppp");
        WriteFile("/etc/ppp/pppoe.conf", "ETH=eth0\nUSER=old\nDEMAND=no\n");
        WriteFile(TLIB_PPPOE_SECRETS_FILE, "old\t*\told\n", 0600);
    }
    // Zero-fills the structure, and snprintf cuts long text and always terminates it. A field
    // without an end can therefore not be made here; the test for it uses memset.
    static TLIB_PPPOE_CONF Conf(const char *eth, const char *user, const char *password)
    {
        TLIB_PPPOE_CONF c;
        std::memset(&c, 0, sizeof c);
        std::snprintf(c.szEth, sizeof c.szEth, "%s", eth);
        std::snprintf(c.szUser, sizeof c.szUser, "%s", user);
        std::snprintf(c.szPassword, sizeof c.szPassword, "%s", password);
        return c;
    }
};

TEST_F(PppoeConf, RoundTripEscapesTheUserAndKeepsThePasswordPrivate)
{
    // A leftover temporary file with open permissions. Neither its contents nor its mode may reach
    // the new secrets file, and it has to be gone afterwards.
    WriteFile("/etc/ppp/pap-secrets.tmp", "stale\t*\tstale\n", 0644);
    tarvtest::SyslogClear();
    ASSERT_EQ(TLIBServicePPPoEConfSet(Conf("eth1", "a#b#c", "p@ss")), 0);
    // Both files store the user with a backslash before each "#", which would otherwise begin a
    // comment. The DEMAND line is kept as it was.
    EXPECT_EQ(ReadFile("/etc/ppp/pppoe.conf"), "ETH=eth1\nUSER=a\\#b\\#c\nDEMAND=no\n");
    EXPECT_EQ(ReadFile(TLIB_PPPOE_SECRETS_FILE), "a\\#b\\#c\t*\tp@ss\n");
    struct stat st {};
    ASSERT_EQ(stat(TLIB_PPPOE_SECRETS_FILE, &st), 0);
    // The mask includes the set-id and sticky bits, so the mode must be exactly 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(Exists("/etc/ppp/pap-secrets.tmp"));
    for (const std::string &line : tarvtest::SyslogMessages())
        EXPECT_EQ(line.find("p@ss"), std::string::npos) << line;

    TLIB_PPPOE_CONF got;
    ASSERT_EQ(TLIBServicePPPoEConfGet(&got), 0);
    EXPECT_STREQ(got.szEth, "eth1");
    // Reading takes the backslashes out again, so a caller sees the name it saved.
    EXPECT_STREQ(got.szUser, "a#b#c");
    EXPECT_STREQ(got.szPassword, "p@ss");

    // A commented line and a user differing in case are not the user's.
    WriteFile(TLIB_PPPOE_SECRETS_FILE, "#a\\#b\\#c\t*\tcommented\nA\\#B\\#c\t*\tcase\na\\#b\\#c\t*\treal\n", 0600);
    ASSERT_EQ(TLIBServicePPPoEConfGet(&got), 0);
    EXPECT_STREQ(got.szPassword, "real");
    // With no line for the user the call still succeeds, but user and password both come back
    // empty.
    WriteFile(TLIB_PPPOE_SECRETS_FILE, "#a\\#b\\#c\t*\tcommented\n", 0600);
    ASSERT_EQ(TLIBServicePPPoEConfGet(&got), 0);
    EXPECT_STREQ(got.szUser, "");
    EXPECT_STREQ(got.szPassword, "");

    WriteFile("/etc/ppp/pppoe.conf", "USER=x\n");
    // A settings file with nothing but USER is a failure, unlike the missing secret above.
    EXPECT_EQ(TLIBServicePPPoEConfGet(&got), -1);
    EXPECT_EQ(TLIBServicePPPoEConfGet(nullptr), -1);
}

TEST_F(PppoeConf, NamesAShellOrTheSecretsLineWouldActOnAreRefused)
{
    // The early rows keep the default interface and vary the user or the password; the last five
    // vary the interface. A line break in the password could add a second secrets line, as "bob2"
    // shows. The literal "a\x01" "b" is split because \x takes every hex digit that follows and
    // would swallow the b.
    struct Case {
        const char *user;
        const char *password;
        const char *eth = "eth1";
    } cases[] = {
        {"a$(touch /tmp/x)", "p"}, {"a`id`", "p"}, {"a b", "p"},      {"a*b", "p"},   {"a\tb", "p"},
        {"a;b", "p"},              {"a\"b", "p"},  {"a\nb", "p"},     {"a\x01" "b", "p"},
        {"bob", "p\nbob2\t*\tq"},  {"bob", "p\rq"},
        {"bob", "p", "eth1;touch /tmp/x"}, {"bob", "p", "$(touch /tmp/x)"}, {"bob", "p", "eth 1"},
        {"bob", "p", "eth1\n"}, {"bob", "p", "eth/1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.eth);
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBServicePPPoEConfSet(Conf(c.eth, c.user, c.password)), -1) << c.user;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER) << c.user;
        // Both files are compared after each refusal, so the check has to come before the first
        // write.
        EXPECT_EQ(ReadFile("/etc/ppp/pppoe.conf"), "ETH=eth0\nUSER=old\nDEMAND=no\n") << c.user;
        EXPECT_EQ(ReadFile(TLIB_PPPOE_SECRETS_FILE), "old\t*\told\n") << c.user;
    }
    // Had a shell acted on one of the names, touch would have created this file.
    EXPECT_FALSE(Exists("/tmp/x"));
    // A name that fills its field without an end is longer than any interface's.
    TLIB_PPPOE_CONF full = Conf("", "bob", "p");
    // Overwrites the terminator as well, so the field has no end within its own size.
    std::memset(full.szEth, 'e', sizeof full.szEth);
    EXPECT_EQ(TLIBServicePPPoEConfSet(full), -1);
    EXPECT_EQ(ReadFile("/etc/ppp/pppoe.conf"), "ETH=eth0\nUSER=old\nDEMAND=no\n");
    // What an interface may be called.
    for (const char *eth : {"eth0.100", "br-lan_2", "ovs_eth1", "abcdefghijklmno"}) {
        // The last name has 15 characters, the longest Linux allows, as its 16-byte limit includes
        // the terminator.
        SCOPED_TRACE(eth);
        ASSERT_EQ(TLIBServicePPPoEConfSet(Conf(eth, "bob", "p")), 0);
        EXPECT_EQ(ReadFile("/etc/ppp/pppoe.conf"), std::string("ETH=") + eth + "\nUSER=bob\nDEMAND=no\n");
    }
}

TEST_F(PppoeConf, SecretsThatCannotBeWrittenOutStayAsTheyWere)
{
    // Flushing to disk and closing can each fail after the data seemed to be written, so both have
    // to be noticed before the old file is replaced.
    const struct {
        tarvtest::IoCall call;
        const char *message;
    } cases[] = {
        {tarvtest::IoCall::kFsync, "Failed to fflush PPPoE setting.(Input/output error)"},
        {tarvtest::IoCall::kFclose, "Failed to write PPPoE setting (Input/output error)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        tarvtest::SyslogClear();
        {
            // The trailing dot matches a temporary name with a further suffix. The inner scope
            // ends the fault before the files are read back.
            tarvtest::IoFault fault(c.call, "/etc/ppp/pap-secrets.tmp.");
            EXPECT_EQ(TLIBServicePPPoEConfSet(Conf("eth1", "bob", "p")), -1);
            EXPECT_EQ(fault.Hits(), 1);
        }
        EXPECT_EQ(ReadFile(TLIB_PPPOE_SECRETS_FILE), "old\t*\told\n");
        // grep -c prints 0 when nothing matches, so this shows that the failed save removed its
        // temporary file.
        EXPECT_EQ(tarvtest::Run({"/bin/sh", "-c", "ls /etc/ppp | grep -c tmp"}).out, "0\n");
        int lines = 0;
        for (const std::string &line : tarvtest::SyslogMessages())
            lines += line.find("PPPoE setting") != std::string::npos ? 1 : 0;
        // One failure gives one message: a failed fsync must not be followed by a second report
        // from the close.
        EXPECT_EQ(lines, 1);
        EXPECT_TRUE(tarvtest::SyslogContains(c.message));
    }
}

class PppoePidNs : public ::testing::Test {
protected:
    void SetUp() override { tarvtest::MakeDirs("/tmp/lock"); }
};

TEST_F(PppoePidNs, EnableKeepsTheKeyAtNoUnlessTheConnectionStarts)
{
    WriteFile("/etc/tarvinfo.conf", "pppoe_enable=\"no\"\n");
    auto start = tarvtest::InstallStandIn("/usr/sbin/adsl-start");
    auto stop = tarvtest::InstallStandIn("/usr/sbin/adsl-stop", "", 3);
    // Status 0 is success, 19 is handed to the caller as it is, and 5 becomes -1. The key is not
    // reset between rounds, so the second one also shows a "yes" going back to "no".
    struct Case {
        int status;
        int result;
        const char *key;
    } cases[] = {{0, 0, "yes"}, {19, 19, "no"}, {5, -1, "no"}};
    for (const Case &c : cases) {
        start.Answer("", c.status);
        EXPECT_EQ(TLIBServicePPPoEEnable(1), c.result) << c.status;
        EXPECT_EQ(InfoKey("pppoe_enable"), c.key) << c.status;
    }
    EXPECT_EQ(start.Calls().size(), 3u);
    for (int bad : {2, -1}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBServicePPPoEEnable(bad), -1) << bad;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER) << bad;
    }
    WriteFile("/etc/tarvinfo.conf", "pppoe_enable=\"yes\"\n");
    EXPECT_EQ(TLIBServicePPPoEEnable(0), 0);  // the stop tool's status is not asked
    EXPECT_EQ(InfoKey("pppoe_enable"), "no");
    EXPECT_EQ(stop.Calls().size(), 1u);
    // Still three: neither the refused values nor switching off ran the start tool.
    EXPECT_EQ(start.Calls().size(), 3u);
}

TEST_F(PppoePidNs, IsRunningKeepsTheKeyAndTheConnectionInStep)
{
    auto stop = tarvtest::InstallStandIn("/usr/sbin/adsl-stop");
    // The tool is a shell script, so the listed command begins with /bin/sh and the name to match
    // comes second.
    const std::string connect = "  " + tarvtest::ListedPid("/usr/sbin/adsl-connect") + " root 900 S /bin/sh /usr/sbin/adsl-connect\n";

    WriteFile("/etc/tarvinfo.conf", "pppoe_enable=\"yes\"\n");
    tarvtest::InstallStandIn("/bin/ps", connect);
    EXPECT_EQ(TLIBServicePPPoEIsRunning(0), 1);
    EXPECT_EQ(TLIBServicePPPoEStateSync(), 1);

    // The connection died: only the fix turns the key to no.
    tarvtest::InstallStandIn("/bin/ps", "  40 root 900 S /usr/sbin/nmbd -D\n");
    EXPECT_EQ(TLIBServicePPPoEIsRunning(0), 0);
    EXPECT_EQ(InfoKey("pppoe_enable"), "yes");
    // The argument 1 asks for the fix. The result is 0 either way; what differs is the key
    // afterwards.
    EXPECT_EQ(TLIBServicePPPoEIsRunning(1), 0);
    EXPECT_EQ(InfoKey("pppoe_enable"), "no");
    // With no connection listed there is nothing to stop, so turning the key to no is the whole
    // fix.
    EXPECT_TRUE(stop.Calls().empty());

    // Switched off but connected: the connection goes.
    tarvtest::InstallStandIn("/bin/ps", connect);
    // The stop happens even with the argument 0, which holds back the change of the key but not
    // this.
    EXPECT_EQ(TLIBServicePPPoEIsRunning(0), 0);
    EXPECT_EQ(stop.Calls().size(), 1u);

    WriteFile("/etc/tarvinfo.conf", "other=\"1\"\n");
    // An absent key is not a "no": the connection is still listed, yet the stop count stays at 1.
    EXPECT_EQ(TLIBServicePPPoEIsRunning(1), 0);
    EXPECT_EQ(stop.Calls().size(), 1u);
    tarvtest::RemoveAll("/etc/tarvinfo.conf");
    // A settings file that cannot be read is an error, in contrast to a file without the key.
    EXPECT_EQ(TLIBServicePPPoEIsRunning(1), -1);

    // Every path let the lock go.
    EXPECT_TRUE(OtherProcessTakesExclusive(TLIB_LOCK_TARVINFO));

    // Held by another process: -1 after the bound, nothing stopped.
    WriteFile("/etc/tarvinfo.conf", "pppoe_enable=\"no\"\n");
    // The pipe tells the parent when the child has the lock, so no guess at a delay is needed.
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        TLIBCFileLockCloseAll();
        TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_EX, 0);
        (void)!write(held[1], "x", 1);  // however loaded the machine, the lock is held now
        // Keeps the child alive, since the lock would be released when it exits.
        pause();
        _exit(0);
    }
    // Without this the parent would hold a write end itself, and the read below would hang if the
    // child died before writing.
    close(held[1]);
    char byte;
    ASSERT_EQ(read(held[0], &byte, 1), 1);
    close(held[0]);
    EXPECT_EQ(TLIBServicePPPoEIsRunning(0), -1);
    // Ending the holder frees its lock, and waitpid collects the child so that no zombie is left.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    // The key is "no" and the connection is still listed, which ran the stop tool earlier. The
    // count has not moved, so nothing is done without the lock.
    EXPECT_EQ(stop.Calls().size(), 1u);
}

}  // namespace
