// The service definition writer, its restart and the working copies of the configuration
// it touches, with the real cp, mv, rm and mkdir, and stand-ins for the router tool and the
// service scripts.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/service.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::RemoveAll;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

namespace {

// Where directory 1 and 3 write; directory 2 goes to /usr/local/etc/services.d.
const char kSysDir[] = "/usr/tarv/etc/services.d";
const char kTftpFile[] = "/usr/tarv/etc/services.d/tarv_tftpsys.sc";
const char kRouter[] = "/usr/tarv/sbin/tarvroutertool";
const char kFirewallScript[] = "/usr/tarv/etc/rc.d/S01iptables.sh";
const char kRelayScript[] = "/usr/tarv/etc/rc.d/S13tarvrelayd.sh";
const char kCallLog[] = "/tmp/calls";

// The TFTP section as the configuration upgrade sends it: written in the hash's slot order.
const char kTftpSection[] =
    "[TFTP]\n"
    "title=\"TFTP\"\n"
    "dst.ports=\"69/udp\"\n"
    "desc_key=\"firewall:firewall_service_desc_tftp\"\n"
    "port_forward=\"yes\"\n"
    "title_key=\"firewall:firewall_service_opt_tftp\"\n"
    "desc=\"TFTP\"\n";

// A request and its section, ready to send. The section points at the port inside the same object,
// so a copied Definition would still refer to the original's port. Tests change the port in place
// for that reason.
struct Definition {
    TARV_SERVICE_CONF_PORT port{};
    TARV_SERVICE_CONF_SECTION section{};
    TARV_SERVICE_CONF_SET_PARAM param{};

    // The TFTP registration of the configuration upgrade.
    Definition()
    {
        // The last port stays 0 for a single port; the section is still written as "69/udp".
        port = {TARV_SERVICE_PORT_DST, TARV_SERVICE_PORT_SINGLE, TARV_SERVICE_PROTO_UDP, 69, 0, nullptr};
        Id("TFTP");
        strcpy(section.title, "TFTP");
        strcpy(section.titleSection, "firewall");
        strcpy(section.titleKey, "firewall_service_opt_tftp");
        strcpy(section.desc, "TFTP");
        strcpy(section.descSection, "firewall");
        strcpy(section.descKey, "firewall_service_desc_tftp");
        section.portForward = 1;
        section.dstPorts = &port;
        // The 4 is registryFlags: the section is written and the router is not asked. Tests add 2
        // to ask for the router rule as well.
        param = {1, 1, 1, 4, "tarv_tftpsys.sc", "TFTP", 1};
    }
    // The id stands in the section and in the request. This sets both alike; the refusal tests
    // change one of them by hand to show that each is checked.
    void Id(const char *id)
    {
        strcpy(section.id, id);
        strcpy(param.section, id);
    }
    int Set() const { return TLIBServiceConfSectionSet(&param, &section); }
};

std::vector<std::string> Calls()
{
    std::vector<std::string> out;
    if (!Exists(kCallLog))
        return out;
    const std::string text = ReadFile(kCallLog);
    size_t start = 0;
    // Takes the text up to each newline, so a last line without one would not be returned.
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

// A stand-in that appends "<name> <args>" to the call log, then prints out and exits with status.
void LoggingStandIn(const std::string &path, const std::string &out = "", int status = 0)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    // The text in out becomes the format of the shell's printf, so a backslash and n written in a
    // test case come out as a newline. A single quote or a percent sign in it would be taken as
    // shell or format syntax.
    tarvtest::InstallStandIn(path).Script("echo \"" + name + " $*\" >> " + kCallLog + "; printf '" + out +
                                          "'; exit " + std::to_string(status));
}

class ServiceConfSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both definition folders are emptied, since a section left by another test could claim
        // the ports that this one registers.
        RemoveAll(kSysDir);
        RemoveAll("/usr/local/etc/services.d");
        RemoveAll("/etc/portforward");
        RemoveAll(kCallLog);
        MakeDirs(kSysDir);
        MakeDirs("/tmp/lock");
        WriteFile("/etc/tarvinfo.conf", "");
        WriteFile("/etc.defaults/tarvinfo.conf", "");
        LoggingStandIn(kRouter, "OK\n");
        LoggingStandIn(kFirewallScript);
        LoggingStandIn(kRelayScript);
        // Log checks search for a text, so a message of an earlier test would satisfy them if it
        // were still there.
        tarvtest::SyslogClear();
    }
};

TEST_F(ServiceConfSet, TheTftpRegistrationWritesItsSectionAndRunsNothing)
{
    Definition d;
    ASSERT_EQ(d.Set(), 0);
    // A section added to a new file is preceded by an empty line.
    EXPECT_EQ(ReadFile(kTftpFile), std::string("\n") + kTftpSection);
    EXPECT_EQ(Calls(), std::vector<std::string>{});

    // Again over a section that holds a key the definition does not set: the key stays.
    WriteFile(kTftpFile, "[global]\nversion=1\n[TFTP]\ntitle=Old\nsrc.ports=\"1000/udp\"\n[other]\ntitle=o\n");
    ASSERT_EQ(d.Set(), 0);
    TARV_SERVICE_CONF_SECTION *read = nullptr;
    // Read back through the library, because the kept src.ports key need not stand at a fixed
    // place among the new ones.
    ASSERT_EQ(TLIBServiceConfSectionGet(kTftpFile, "TFTP", &read), 0);
    EXPECT_STREQ(read->title, "TFTP");
    ASSERT_NE(read->srcPorts, nullptr);
    EXPECT_EQ(read->srcPorts->first, 1000);
    ASSERT_NE(read->dstPorts, nullptr);
    EXPECT_EQ(read->dstPorts->first, 69);
    EXPECT_EQ(read->dstPorts->protocol, TARV_SERVICE_PROTO_UDP);
    EXPECT_EQ(read->portForward, 1);
    TLIBServiceConfSectionListFree(read);
    const std::string text = ReadFile(kTftpFile);
    // Position 0 shows that the section in front is untouched and still comes first.
    EXPECT_EQ(text.find("[global]\nversion=1\n[TFTP]\n"), 0u) << text;
    EXPECT_NE(text.find("[other]\ntitle=o\n"), std::string::npos) << text;

    // Directory 3 writes into the system folder as 1 does.
    RemoveAll(kSysDir);
    // The folder has just been removed, so the call has to make it again, with mode 0755.
    d.param.directory = 3;
    ASSERT_EQ(d.Set(), 0);
    EXPECT_EQ(ReadFile(kTftpFile), std::string("\n") + kTftpSection);
    EXPECT_FALSE(Exists("/usr/local/etc/services.d/tarv_tftpsys.sc"));
    struct stat st {};
    ASSERT_EQ(stat(kSysDir, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    // Directory 2: the local folder, made whatever the umask.
    const mode_t old = umask(0);
    // With a umask of 0 nothing is masked out, so 0755 has to come from the call itself.
    d.param.directory = 2;
    ASSERT_EQ(d.Set(), 0);
    // Put back before the checks, so that files made later in the process get their usual modes.
    umask(old);
    EXPECT_EQ(ReadFile("/usr/local/etc/services.d/tarv_tftpsys.sc"), std::string("\n") + kTftpSection);
    ASSERT_EQ(stat("/usr/local/etc/services.d", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// The header is there but holds no keys. The new section takes its place, so the file starts
// without the empty line that a section added to a new file gets.
TEST_F(ServiceConfSet, ASectionWithoutPairsIsReplaced)
{
    WriteFile(kTftpFile, "[TFTP]\n");
    Definition d;
    ASSERT_EQ(d.Set(), 0);
    EXPECT_EQ(ReadFile(kTftpFile), kTftpSection);
}

TEST_F(ServiceConfSet, AFailedWriteFailsAndAFileMadeByTheCallGoesAgain)
{
    // A folder that cannot be written: the old file stays as it was.
    const std::string before = "[TFTP]\ntitle=Old\ndesc=Old\ndst.ports=70/udp\n";
    WriteFile(kTftpFile, before);
    // Binding the folder onto itself makes it a mount point of its own, which the next call can
    // turn read-only without touching the rest of the file system. Mode bits would not hold back a
    // test that runs as root.
    ASSERT_EQ(mount(kSysDir, kSysDir, nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    ASSERT_EQ(mount(nullptr, kSysDir, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0) << strerror(errno);
    Definition d;
    EXPECT_EQ(d.Set(), -1);
    EXPECT_EQ(ReadFile(kTftpFile), before);
    // The folder has to be writable again before the next part can remove the file in it.
    ASSERT_EQ(umount(kSysDir), 0);

    // The router rule fails after the file was made: the file is removed again.
    RemoveAll(kTftpFile);
    // The router tool now prints nothing, which counts as a failure. With flags 4 and 2 the
    // section is written first, so there is a file to take back.
    LoggingStandIn(kRouter, "");
    d.param.registryFlags = 4 | 2;
    EXPECT_EQ(d.Set(), -1);
    EXPECT_FALSE(Exists(kTftpFile));
    EXPECT_TRUE(SyslogContains("get line failed"));

    // The same failure over a file that was there keeps the file and the section written.
    WriteFile(kTftpFile, "");
    // The file existed before the call, though empty, so the failure must not delete it.
    EXPECT_EQ(d.Set(), -1);
    EXPECT_NE(ReadFile(kTftpFile).find("[TFTP]\n"), std::string::npos);
}

TEST_F(ServiceConfSet, ClaimedPortsRefuseTheRegistration)
{
    // The other service claims 67 to 69, so the single port 69 collides with the end of a range
    // rather than with an equal entry.
    WriteFile(std::string(kSysDir) + "/other.sc", "[boot]\ntitle=B\ndesc=B\ndst.ports=67:69/udp\n");
    Definition d;
    TLIBCErrSetCode(0);
    EXPECT_EQ(d.Set(), -1);
    EXPECT_TRUE(SyslogContains("Port conflict with existing ports! (port: 69/udp)"));
    EXPECT_FALSE(Exists(kTftpFile));

    // The service's own section does not count against it.
    RemoveAll(std::string(kSysDir) + "/other.sc");
    // The same port under the same section name is a renewal and must pass, or no service could be
    // registered twice.
    WriteFile(kTftpFile, kTftpSection);
    EXPECT_EQ(d.Set(), 0);
}

TEST_F(ServiceConfSet, ActionsThatWriteNothingStillCheckAndAskTheRouter)
{
    // Flags 4 and 2 ask for both the section and the router rule. Actions 2 and 3 leave the file
    // out but still run the tool.
    Definition d;
    d.param.registryFlags = 4 | 2;
    for (int action : {2, 3}) {
        RemoveAll(kCallLog);
        d.param.action = action;
        EXPECT_EQ(d.Set(), 0) << action;
        EXPECT_FALSE(Exists(kTftpFile)) << action;
        EXPECT_EQ(Calls(), std::vector<std::string>{"tarvroutertool --set TFTP 69 udp no"}) << action;
    }
    WriteFile(kTftpFile, "[TFTP]\ntitle=Old\n");
    // The action is still 3 from the loop, so the old section has to stay byte for byte.
    EXPECT_EQ(d.Set(), 0);
    EXPECT_EQ(ReadFile(kTftpFile), "[TFTP]\ntitle=Old\n");

    // A claimed port is refused before the router is asked.
    WriteFile(std::string(kSysDir) + "/other.sc", "[boot]\ntitle=B\ndesc=B\ndst.ports=69/udp\n");
    RemoveAll(kCallLog);
    // The empty log shows the order: the port check comes first, and a refusal there keeps the
    // router tool from running.
    EXPECT_EQ(d.Set(), -1);
    EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(ServiceConfSet, TheRouterRuleAndItsAnswers)
{
    TARV_SERVICE_CONF_PORT range = {TARV_SERVICE_PORT_DST, TARV_SERVICE_PORT_RANGE, TARV_SERVICE_PROTO_UDP, 8000, 8010,
                                    nullptr};
    // The answer line decides, not the exit status: "OK" with status 3 passes. The full-table
    // message fails only as a whole line, so a longer line that starts with the same words passes,
    // while no output at all fails.
    struct Case {
        const char *what;
        const char *answer;
        int status;
        int restartFlags;
        int result;
        const char *logged;
    } cases[] = {
        {"a full rule table", "Exceed max router rule\\n", 0, 1, -1, "Exceed max router rules!"},
        {"the whole line only", "Exceed max router rule, almost\\n", 0, 1, 0, nullptr},
        {"taken", "OK", 0, 1, 0, nullptr},
        {"taken, exit status not read", "OK\\n", 3, 1, 0, nullptr},
        {"router reload asked for", "OK", 0, 2, 0, nullptr},
        {"no answer", "", 0, 1, -1, "get line failed"},
    };
    for (const Case &c : cases) {
        RemoveAll(kCallLog);
        tarvtest::SyslogClear();
        LoggingStandIn(kRouter, c.answer, c.status);
        Definition d;
        // Overwrites the port in place, so the section's pointer now leads to the range, which the
        // tool must get as "8000-8010".
        d.port = range;
        // Flag 2 without 4 asks for the router rule alone, which is why no definition file may
        // appear below.
        d.param.registryFlags = 2;
        d.param.restartFlags = c.restartFlags;
        EXPECT_EQ(d.Set(), c.result) << c.what;
        // Bit 2 of restartFlags becomes the last argument of the tool: 2 gives "yes", 1 gives
        // "no".
        const std::string last = c.restartFlags & 2 ? "yes" : "no";
        EXPECT_EQ(Calls(), std::vector<std::string>{"tarvroutertool --set TFTP 8000-8010 udp " + last}) << c.what;
        if (c.logged != nullptr) {
            EXPECT_TRUE(SyslogContains(c.logged)) << c.what;
        }
        EXPECT_FALSE(Exists(kTftpFile)) << c.what;
    }

    // The arguments reach the tool as they are, one each.
    const tarvtest::StandIn router(kRouter);
    router.Answer("OK\n");
    Definition d;
    d.port = range;
    d.param.registryFlags = 2;
    ASSERT_EQ(d.Set(), 0);
    ASSERT_FALSE(router.Calls().empty());
    EXPECT_EQ(router.Calls().back().argv,
              (std::vector<std::string>{kRouter, "--set", "TFTP", "8000-8010", "udp", "no"}));

    // A router tool that is not there fails the registration.
    RemoveAll(kRouter);
    EXPECT_EQ(d.Set(), -1);
    EXPECT_TRUE(SyslogContains("popen failed"));
}

// Each case spoils one thing in a request that is otherwise complete. The checks then look for
// traces of work done before the refusal: tool calls, files outside the folder and files inside
// it.
TEST_F(ServiceConfSet, BadRequestsAreRefusedBeforeAnythingRuns)
{
    struct Case {
        const char *what;
        // A lambda without captures converts to a plain function pointer, so each case can carry
        // its own change.
        void (*change)(Definition &);
    } cases[] = {
        {"shell text in the id", [](Definition &d) { d.Id("a;touch /tmp/pwn"); }},
        {"a blank in the request's section", [](Definition &d) { strcpy(d.param.section, "TF TP"); }},
        {"a slash in the section's id", [](Definition &d) { strcpy(d.section.id, "a/b"); }},
        {"an empty id", [](Definition &d) { d.Id(""); }},
        {"a file in another folder", [](Definition &d) { strcpy(d.param.file, "../../../etc/x.sc"); }},
        {"the folder as file", [](Definition &d) { strcpy(d.param.file, ".."); }},
        {"an empty file name", [](Definition &d) { d.param.file[0] = '\0'; }},
        {"an unterminated file name", [](Definition &d) { memset(d.param.file, 'a', sizeof(d.param.file)); }},
        {"restart kind 3", [](Definition &d) { d.param.restartKind = 3; }},
        {"restart flags 32", [](Definition &d) { d.param.restartFlags = 32; }},
        {"action 0", [](Definition &d) { d.param.action = 0; }},
        {"registry flags 0", [](Definition &d) { d.param.registryFlags = 0; }},
        {"directory 4", [](Definition &d) { d.param.directory = 4; }},
        {"no destination ports", [](Definition &d) { d.section.dstPorts = nullptr; }},
        {"no title", [](Definition &d) { d.section.title[0] = '\0'; }},
        {"no description", [](Definition &d) { d.section.desc[0] = '\0'; }},
    };
    for (const Case &c : cases) {
        Definition d;
        // The three registry flags and the restart are all on, so a request that slipped through
        // would leave calls or files behind. The change comes after this, so a case can still
        // override these values.
        d.param.registryFlags = 4 | 2 | 1;
        d.param.restartKind = 2;
        c.change(d);
        TLIBCErrSetCode(0);
        EXPECT_EQ(d.Set(), -1) << c.what;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER) << c.what;
        EXPECT_EQ(Calls(), std::vector<std::string>{}) << c.what;
        EXPECT_FALSE(Exists("/tmp/pwn")) << c.what;
        EXPECT_FALSE(Exists("/etc/x.sc")) << c.what;
        // SetUp left the folder empty, so any output here is a file that the refused request
        // wrote.
        EXPECT_EQ(tarvtest::Run({"/bin/ls", "-A", kSysDir}).out, "") << c.what;
    }
    Definition d;
    EXPECT_EQ(TLIBServiceConfSectionSet(nullptr, &d.section), -1);
    EXPECT_EQ(TLIBServiceConfSectionSet(&d.param, nullptr), -1);
}

TEST_F(ServiceConfSet, TheRestartReloadsTheFirewallThenTheRelay)
{
    Definition d;
    // Kind 2 asks for the restart, which reloads the firewall before it hangs up the relay.
    d.param.restartKind = 2;
    ASSERT_EQ(d.Set(), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"S01iptables.sh force-reload 0 /etc/firewall", "S13tarvrelayd.sh hup"}));

    // A firewall reload that cannot run is only logged.
    RemoveAll(kCallLog);
    // Without its script the firewall reload fails, yet the registration returns 0. The relay is
    // not signalled in that case, as the empty log shows.
    RemoveAll(kFirewallScript);
    EXPECT_EQ(d.Set(), 0);
    EXPECT_TRUE(SyslogContains("Restart service fail"));
    EXPECT_EQ(Calls(), std::vector<std::string>{});

    // Flag 2 runs the router tool and then the relay. If the tool ends with status 1 the result is
    // -1 and the relay is not reached. Flags 4, 8 and 16 are accepted but run nothing.
    struct Case {
        int flags;
        int routerStatus;
        int result;
        std::vector<std::string> calls;
    } cases[] = {
        {2, 0, 0, {"tarvroutertool --hup", "S13tarvrelayd.sh hup"}},
        {2, 1, -1, {"tarvroutertool --hup"}},
        {4 | 8 | 16, 0, 0, {}},
    };
    for (const Case &c : cases) {
        RemoveAll(kCallLog);
        LoggingStandIn(kRouter, "", c.routerStatus);
        EXPECT_EQ(TLIBServiceConfServRestart(c.flags), c.result) << c.flags;
        EXPECT_EQ(Calls(), c.calls) << c.flags;
    }
    // 0 names no service and 32 lies above the highest accepted flag, 16.
    for (int flags : {0, 32}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBServiceConfServRestart(flags), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
}

class ServiceConfBackup : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveAll("/etc/firewall");
        RemoveAll("/etc/portforward");
        MakeDirs("/etc/firewall/sub");
        WriteFile("/etc/firewall/eth0.conf", "[RULE_1]\nenabled=1\n");
        // The length is given because the text starts with a zero byte, which would otherwise end
        // it at once: 2 control bytes and 6 letters make 8. The file checks that copies keep
        // binary data and subfolders.
        WriteFile("/etc/firewall/sub/x", std::string("\0\1binary", 8));
        MakeDirs("/etc/portforward");
        WriteFile("/etc/portforward/rule.conf", "[r1]\nservice_id=x\n");
        MakeDirs(kSysDir);
        WriteFile(std::string(kSysDir) + "/a.sc", "[a]\n");
    }
    // The braces clear the other fields, so these tests show that flags and directory are enough
    // for the backup calls.
    static TARV_SERVICE_CONF_SET_PARAM Request(int registryFlags, int directory = 1)
    {
        TARV_SERVICE_CONF_SET_PARAM p{};
        p.registryFlags = registryFlags;
        p.directory = directory;
        return p;
    }
    // A copy lies beside its original and carries the process id, so backup and restore have to be
    // called from the same process to find it.
    static std::string Copy(const std::string &path) { return path + ".tmp." + std::to_string(getpid()); }
    // Every file of a tree with its bytes, for comparing trees.
    static std::string Tree(const std::string &dir)
    {
        // Changing into the folder first makes the names relative, so trees in different places
        // compare equal. Sorting removes the order in which find happens to list them.
        return tarvtest::Run({"/bin/sh", "-c", "cd '" + dir + "' && find . | sort && find . -type f | sort | xargs cat"})
            .out;
    }
};

TEST_F(ServiceConfBackup, ARoundTripBringsTheConfigurationBack)
{
    // Flag 1 stands for the firewall folder, 2 for the port forwarding rules and 4 for the
    // definition folder.
    const auto req = Request(1 | 2 | 4);
    const std::string firewall = Tree("/etc/firewall");
    ASSERT_EQ(TLIBServiceConfBackup(&req), 0);
    for (const char *path : {"/etc/firewall", "/etc/portforward/rule.conf", kSysDir}) {
        EXPECT_TRUE(Exists(Copy(path))) << path;
    }
    EXPECT_EQ(Tree(Copy("/etc/firewall")), firewall);

    // One file is changed, one added and one removed, since each needs something different from
    // the restore.
    WriteFile("/etc/firewall/eth0.conf", "[RULE_1]\nenabled=0\n");
    WriteFile("/etc/firewall/new.conf", "x");
    WriteFile("/etc/portforward/rule.conf", "changed");
    RemoveAll(std::string(kSysDir) + "/a.sc");
    ASSERT_EQ(TLIBServiceConfRestore(&req), 0);
    // Equal trees also mean that new.conf is gone: the restore replaces the folder and does not
    // merge the copy into it.
    EXPECT_EQ(Tree("/etc/firewall"), firewall);
    EXPECT_EQ(ReadFile("/etc/portforward/rule.conf"), "[r1]\nservice_id=x\n");
    EXPECT_EQ(ReadFile(std::string(kSysDir) + "/a.sc"), "[a]\n");
    // A restore uses its copies up, so a second one would find nothing to put back.
    for (const char *path : {"/etc/firewall", "/etc/portforward/rule.conf", kSysDir}) {
        EXPECT_FALSE(Exists(Copy(path))) << path;
    }

    // Made again and removed: nothing is left, and removing nothing is no failure.
    ASSERT_EQ(TLIBServiceConfBackup(&req), 0);
    EXPECT_EQ(TLIBServiceConfBackupRemove(&req), 0);
    for (const char *path : {"/etc/firewall", "/etc/portforward/rule.conf", kSysDir}) {
        EXPECT_FALSE(Exists(Copy(path))) << path;
    }
    EXPECT_EQ(TLIBServiceConfBackupRemove(&req), 0);
    EXPECT_EQ(Tree("/etc/firewall"), firewall);
}

TEST_F(ServiceConfBackup, TheRequestSelectsTheCopies)
{
    MakeDirs("/usr/local/etc/services.d");
    // Flag 4 depends on the directory, 1 for the system folder and 2 for the local one. Flag 8 is
    // accepted but copies nothing, alone or beside 2.
    struct Case {
        int flags, directory;
        std::vector<std::string> copied;
    } cases[] = {
        {4, 1, {kSysDir}},
        {4, 2, {"/usr/local/etc/services.d"}},
        {1, 1, {"/etc/firewall"}},
        {2 | 8, 2, {"/etc/portforward/rule.conf"}},
        {8, 1, {}},
    };
    const std::vector<std::string> all = {kSysDir, "/usr/local/etc/services.d", "/etc/firewall",
                                          "/etc/portforward/rule.conf"};
    for (const Case &c : cases) {
        const auto req = Request(c.flags, c.directory);
        ASSERT_EQ(TLIBServiceConfBackup(&req), 0) << c.flags;
        for (const std::string &path : all) {
            const bool selected = std::find(c.copied.begin(), c.copied.end(), path) != c.copied.end();
            EXPECT_EQ(Exists(Copy(path)), selected) << c.flags << " " << path;
        }
        // Removed before the next case, whose check for unselected paths would otherwise find
        // these copies.
        EXPECT_EQ(TLIBServiceConfBackupRemove(&req), 0);
    }
    // A flag above 8, a directory above 3 and no flag at all have to be refused by all three
    // calls.
    for (auto req : {Request(16), Request(4, 4), Request(0)}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBServiceConfBackup(&req), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(TLIBServiceConfRestore(&req), -1);
        EXPECT_EQ(TLIBServiceConfBackupRemove(&req), -1);
    }
    EXPECT_EQ(TLIBServiceConfBackup(nullptr), -1);
}

TEST_F(ServiceConfBackup, ACopyCutShortIsNoBackup)
{
    // The rule file's folder is too small for a second copy of it.
    ASSERT_EQ(mount("tmpfs", "/etc/portforward", "tmpfs", 0, "size=64k"), 0) << strerror(errno);
    // 40 KiB fit into the 64 KiB file system once but not twice, so the copy beside the file is
    // cut short.
    WriteFile("/etc/portforward/rule.conf", std::string(40 * 1024, 'r'));
    const auto req = Request(1 | 2);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBServiceConfBackup(&req), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_COPY);
    // A failed backup leaves neither the partial copy nor the finished one of the firewall, so a
    // later restore cannot bring back half a configuration.
    EXPECT_FALSE(Exists(Copy("/etc/portforward/rule.conf")));
    EXPECT_FALSE(Exists(Copy("/etc/firewall")));
    EXPECT_EQ(ReadFile("/etc/portforward/rule.conf"), std::string(40 * 1024, 'r'));
}

TEST_F(ServiceConfBackup, ARestoreWithoutItsCopyLeavesTheConfiguration)
{
    const std::string firewall = Tree("/etc/firewall");
    const auto req = Request(2 | 1);
    // Only the firewall's copy is there: it goes back, the rule file is left alone.
    ASSERT_EQ(TLIBServiceConfBackup(&req), 0);
    RemoveAll(Copy("/etc/portforward/rule.conf"));
    WriteFile("/etc/firewall/eth0.conf", "changed");
    WriteFile("/etc/portforward/rule.conf", "live");
    TLIBCErrSetCode(0);
    // The result is -1 because one copy is missing, yet the firewall's copy is still put back, as
    // the tree check below shows. A failed restore can therefore have changed part of the
    // configuration.
    EXPECT_EQ(TLIBServiceConfRestore(&req), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SOURCE_INVALID);
    EXPECT_TRUE(SyslogContains("Source path is not valid"));
    EXPECT_EQ(Tree("/etc/firewall"), firewall);
    EXPECT_EQ(ReadFile("/etc/portforward/rule.conf"), "live");

    // With no copy at all, nothing changes.
    WriteFile("/etc/firewall/eth0.conf", "changed again");
    // The first restore used up the firewall's copy, so now both are missing and the live files
    // have to stay.
    EXPECT_EQ(TLIBServiceConfRestore(&req), -1);
    EXPECT_EQ(ReadFile("/etc/firewall/eth0.conf"), "changed again");
}

}  // namespace
