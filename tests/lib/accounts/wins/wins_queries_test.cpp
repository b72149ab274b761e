// The domain queries with stand-ins for nmblookup, wbinfo and net that record their
// argument vectors, over fixture files of the sandbox.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/guard.h"
#include "io_faults.h"
#include "proc/tool.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/wins.h"
#include "tarv_test.h"
#include "wins/wins_internal.h"
#include "wins_fixture.h"

namespace {

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

// Holds the folder with its closing slash: a file's path is made by plain appending, as in
// kPrivate + "workgroup".
const std::string kPrivate = TARV_WIN_PRIVATE_DIR;

class WinsQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test counts its own calls of the stand-ins and writes its own workgroup file.
        tarvtest::StandInCallsForget();
        tarvtest::MakeDirs(kPrivate);
        tarvtest::RemoveAll(kPrivate + "workgroup");
        tarvtest::SyslogClear();
    }
    void TearDown() override
    {
        // TearDown also runs when a fatal assertion has ended the test body early, so neither the
        // short tool limit of WinsTrust nor the fixed clock carries over into the next test.
        tarv::proc::SetToolTimeoutDefaultMsForTests(0);
        tarv::ClockSet(nullptr);
    }
};

TEST_F(WinsQueries, WorkgroupOfTheFirstServerThatAnswers)
{
    const tarvtest::StandIn nmblookup = tarvtest::InstallStandIn(TARV_WIN_NMBLOOKUP);
    nmblookup.Script("case \"$2\" in\n"
                     "  dc1) printf '\\tANY #1c$ - #GROUP$ B #ACTIVE$\\n' ;;\n"
                     "  10.0.0.1) printf 'Looking up status of 10.0.0.1\\n\\tNAS #00$ - B #ACTIVE$\\n' ;;\n"
                     "  10.0.0.2) printf '\\tINet~Services #1c$ - #GROUP$ B #ACTIVE$\\n"
                     "\\tDOM #1c$ - #GROUP$ B #ACTIVE$\\n' ;;\n"
                     "esac");
    char out[64] = "";
    // An entry with "*" anywhere is skipped, also behind a port's ":".
    ASSERT_EQ(WINIWorkgroup(out, sizeof out, "*,dc1:*,10.0.0.1:445,-x,10.0.0.2"), 0);
    EXPECT_STREQ(out, "DOM");
    EXPECT_EQ(nmblookup.CommandLines(), (std::vector<std::string>{"-A 10.0.0.1", "-A 10.0.0.2"}));
    EXPECT_TRUE(winstest::Logged("didn't find workgroup name!! check target=10.0.0.1"));
    EXPECT_TRUE(winstest::Logged("get domain workgroup:DOM"));
    EXPECT_EQ(ReadFile(kPrivate + "workgroup"), "Workgroup: DOM\n");

    // Answer takes the place of the script, so from here both addresses reply with nothing and the
    // query runs out of servers.
    nmblookup.Answer("");
    EXPECT_EQ(WINIWorkgroup(out, sizeof out, "10.0.0.1,10.0.0.2"), -1);
    EXPECT_NE(ReadFile(TARV_WIN_STATE_FILE).find("WINIWorkgroup=Can't get domain workgroup.\n"), std::string::npos);
    EXPECT_EQ(ReadFile(kPrivate + "workgroup"), "Workgroup: DOM\n");  // kept
    EXPECT_EQ(WINIWorkgroup(nullptr, 0, "10.0.0.1"), -1);
}

// The log line tells a workgroup file that cannot be opened from one that cannot be
// written; either way the old line stays.
TEST_F(WinsQueries, WorkgroupFileThatCannotBeWrittenKeepsItsLine)
{
    const tarvtest::StandIn nmblookup = tarvtest::InstallStandIn(TARV_WIN_NMBLOOKUP, "\tDOM #1c$ - #GROUP$ B #ACTIVE$\n");
    const struct {
        const char *what;
        bool folderMissing;
        const char *message, *other;
    } cases[] = {
        {"its folder is missing", true, ") failed to open " TARV_WIN_PRIVATE_DIR "workgroup",
         ") failed to write "},
        {"it cannot be synced", false, ") failed to write " TARV_WIN_PRIVATE_DIR "workgroup", ") failed to open "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(kPrivate);
        if (!c.folderMissing) {
            tarvtest::MakeDirs(kPrivate);
            WriteFile(kPrivate + "workgroup", "Workgroup: OLD\n");
        }
        // State and log are emptied for each case, so that a line left by the case before cannot
        // satisfy the checks below.
        tarvtest::RemoveAll(TARV_WIN_STATE_FILE);
        tarvtest::SyslogClear();
        char out[64] = "";
        {
            // The fault is aimed at "workgroup." with a dot after it, not at the final name, and
            // it ends with this block, before the checks read any file. It is armed in both cases,
            // but with the folder missing the open fails first, which is why that case expects the
            // other message.
            tarvtest::IoFault fault(tarvtest::IoCall::kFsync, kPrivate + "workgroup.");
            EXPECT_EQ(WINIWorkgroup(out, sizeof out, "10.0.0.1"), -1);
        }
        bool found = false;
        // rfind with position 0 matches at the start of the message only, so the line has to begin
        // with "WINIWorkgroup(". The expected texts begin with ")" and so follow directly on what
        // stands in the parentheses.
        for (const std::string &m : tarvtest::SyslogMessages())
            found = found || (m.rfind("WINIWorkgroup(", 0) == 0 && m.find(c.message) != std::string::npos);
        EXPECT_TRUE(found);
        EXPECT_FALSE(tarvtest::SyslogContains(c.other));
        EXPECT_NE(ReadFile(TARV_WIN_STATE_FILE).find("WINIWorkgroup=Error System.\n"), std::string::npos);
        if (!c.folderMissing) {
            EXPECT_EQ(ReadFile(kPrivate + "workgroup"), "Workgroup: OLD\n");
        }
    }
}

TEST_F(WinsQueries, NamesBeginningWithADashNeverReachNet)
{
    // net would take such a name for one of its options ("-s" names the configuration
    // file it reads as root): a caller's NetBIOS name or realm, or a domain name that a
    // host on the network answered nmblookup with.
    const tarvtest::StandIn net = tarvtest::InstallStandIn(TARV_WIN_NET, "10.0.0.5\n");
    const tarvtest::StandIn nmblookup = tarvtest::InstallStandIn(TARV_WIN_NMBLOOKUP);
    // The first host gives nothing but a name with a dash, so the query fails and the buffer stays
    // empty. The second gives such a name and then DOM: a refused name is passed over and the
    // reading goes on to the next entry.
    nmblookup.Script("case \"$2\" in\n"
                     "  10.0.0.1) printf '\\t-s/tmp/evil.conf #1c$ - #GROUP$ B #ACTIVE$\\n' ;;\n"
                     "  10.0.0.2) printf '\\t-d10 #1c$ - #GROUP$ B #ACTIVE$\\n\\tDOM #1c$ - #GROUP$ B #ACTIVE$\\n' ;;\n"
                     "esac");
    char out[64] = "";
    EXPECT_EQ(WINIWorkgroup(out, sizeof out, "10.0.0.1"), -1);
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(tarvtest::SyslogContains("didn't find workgroup name!! check target=10.0.0.1"));
    ASSERT_EQ(WINIWorkgroup(out, sizeof out, "10.0.0.2"), 0);
    EXPECT_STREQ(out, "DOM");

    const char *const names[] = {"-s/tmp/evil.conf", "-d10", "--option=log level=10", "-"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        tarvtest::SyslogClear();
        // 0 means failure here and 1 success, unlike the calls in this test that return -1 and 0.
        EXPECT_EQ(TARVWinISearchLDAP(name), 0);
        EXPECT_TRUE(tarvtest::SyslogContains(std::string("lookup ldap fail,name=") + name));

        TARVWINJOIN join{};
        char domain[] = "dom", user[] = "u", password[] = "p";
        join.szDomain = domain;
        join.szUser = user;
        join.szPassword = password;
        snprintf(join.szNetbios, sizeof join.szNetbios, "%s", name);
        EXPECT_EQ(WININt4Join(&join), -1);
        EXPECT_NE(ReadFile(TARV_WIN_STATE_FILE).find("WININt4Join=Invalid workgroup name.\n"), std::string::npos);
    }
    EXPECT_TRUE(net.Calls().empty());
}

// A plain function, as ClockSet is handed a function to call. The fixed value makes ages exact to
// the second, which the 30 and 31 second cases need.
time_t FixedNow() { return 1700000000; }

// With the clock at 1700000000, a time of 1699999970 is 30 seconds old and still fresh, while
// 1699999969 is one second too old. A time in the future or no time at all counts as fresh; a
// missing controller name gives 0 however new the time is.
TEST_F(WinsQueries, RecordedControllerIsFreshForThirtySeconds)
{
    tarv::ClockSet(FixedNow);
    const long now = FixedNow();
    struct Case {
        std::string content;
        int result;
    } cases[] = {
        {"ads:dc_name=dc1\nads:mtime=" + std::to_string(now - 30) + "\n", 1},
        {"ads:dc_name=dc1\nads:mtime=" + std::to_string(now - 31) + "\n", 0},
        {"ads:dc_name=dc1\nads:mtime=" + std::to_string(now + 100) + "\n", 1},
        {"ads:dc_name=dc1\n", 1},
        {"ads:mtime=" + std::to_string(now) + "\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        WriteFile(kPrivate + "domain_info", c.content);
        char dc[32] = "";
        EXPECT_EQ(TARVWinDomainInfoDCGet("ads:dc_name", "ads:mtime", dc, sizeof dc), c.result);
        if (c.result == 1) {
            EXPECT_STREQ(dc, "dc1");
        }
    }
    char dc[32];
    EXPECT_EQ(TARVWinDomainInfoDCGet(nullptr, "ads:mtime", dc, sizeof dc), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != szServerKey)=[0]"));

    ASSERT_EQ(TARVWinDomainInfoSet("rpc:mtime", "%ld", now), 0);
    char value[32];
    // The result is 11 for the ten digits of 1700000000, one more than the length of the text that
    // lands in the buffer. A key that is not there gives 0, not an error.
    EXPECT_EQ(TARVWinDomainInfoGet("rpc:mtime", value, sizeof value), 11);
    EXPECT_EQ(std::string(value), std::to_string(now));
    EXPECT_EQ(TARVWinDomainInfoGet("none", value, sizeof value), 0);
    // A value of 2000 characters is refused with -1.
    EXPECT_EQ(TARVWinDomainInfoSet("k", "%s", std::string(2000, 'x').c_str()), -1);
}

TEST_F(WinsQueries, ControllerAddresses)
{
    WriteFile(kPrivate + "kdc_ip", "10.0.0.1\n10.0.0.2\n");
    char kdc[64];
    ASSERT_EQ(TARVWinIGetKDCIP(kdc, sizeof kdc), 1);
    EXPECT_STREQ(kdc, "10.0.0.1,10.0.0.2");
    // Both addresses with the comma and the terminator need 18 bytes. With 12, only the first one
    // fits, and it is given whole: the list is cut between addresses, never inside one.
    ASSERT_EQ(TARVWinIGetKDCIP(kdc, 12), 1);
    EXPECT_STREQ(kdc, "10.0.0.1");
    WriteFile(kPrivate + "kdc_ip", "");
    EXPECT_EQ(TARVWinIGetKDCIP(kdc, sizeof kdc), -1);

    struct Case {
        const char *content;  // nullptr: no file
        int result;
        int code;
        const char *address;
    } cases[] = {
        {"10.0.0.9:x\n", 1, 0, "10.0.0.9"},
        {"192.168.100.200\n", 1, 0, "192.168.100.200"},
        {"1234567890123456\n", -1, TLIB_ERR_ADDRESS_TOO_LONG, ""},
        {"", -1, TLIB_ERR_READ, ""},
        {nullptr, -1, TLIB_ERR_OPEN, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content != nullptr ? c.content : "(none)");
        tarvtest::RemoveAll(kPrivate + "pdc_ip");
        if (c.content != nullptr)
            WriteFile(kPrivate + "pdc_ip", c.content);
        // TARVWinGetPDCIP is not told the size of the buffer, so a caller has to bring room for 15
        // characters and the terminator.
        char pdc[16] = "";
        EXPECT_EQ(TARVWinGetPDCIP(pdc), c.result);
        if (c.result == 1) {
            EXPECT_STREQ(pdc, c.address);
        } else {
            EXPECT_EQ(TLIBCErrGet(), c.code);
        }
    }

    const tarvtest::StandIn net = tarvtest::InstallStandIn(TARV_WIN_NET, "10.0.0.5\n");
    // The name reaches net as one argument, blanks and semicolon included. Were it run through a
    // shell, the touch would leave /tmp/p behind, which is checked below.
    EXPECT_EQ(TARVWinISearchLDAP("EX.COM; touch /tmp/p"), 1);
    EXPECT_EQ(net.Calls().at(0).argv,
              (std::vector<std::string>{TARV_WIN_NET, "lookup", "ldap", "EX.COM; touch /tmp/p"}));
    EXPECT_FALSE(Exists("/tmp/p"));
    EXPECT_EQ(ReadFile(kPrivate + "kdc_ip"), "10.0.0.5\n");
    net.Answer("", 1);
    EXPECT_EQ(TARVWinISearchLDAP("EX.COM"), 0);
    EXPECT_TRUE(tarvtest::SyslogContains("lookup ldap fail,name=EX.COM"));
}

TEST_F(WinsQueries, StoredAccountOfWinbind)
{
    const tarvtest::StandIn net = tarvtest::InstallStandIn(TARV_WIN_NET, "DOM\\admin%p%ss\n");
    char dom[16] = "", user[16] = "", pass[16] = "";
    // The line is split at the backslash and at the first "%" only, so the later "%" stays in the
    // password: DOM, admin and p%ss.
    ASSERT_EQ(TARVWinGetWbinfoAuthUser(dom, sizeof dom, user, sizeof user, pass, sizeof pass), 0);
    EXPECT_STREQ(dom, "DOM");
    EXPECT_STREQ(user, "admin");
    EXPECT_STREQ(pass, "p%ss");
    EXPECT_EQ(net.CommandLines(), (std::vector<std::string>{"getauthuser"}));

    // Each case makes one buffer too small and leaves the others large enough, so the message must
    // name the right one. Even the shortest field, DOM, needs 4 bytes with its terminator, one
    // more than the 3 given.
    struct Case {
        int cbDom, cbUser, cbPass;
        const char *message;
    } cases[] = {
        {3, 16, 16, "get auth user, domain buffer size not enough"},
        {16, 3, 16, "get auth user, user buffer size not enough"},
        {16, 16, 3, "get auth user, pass buffer size not enough"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(TARVWinGetWbinfoAuthUser(dom, c.cbDom, user, c.cbUser, pass, c.cbPass), -1);
        EXPECT_TRUE(tarvtest::SyslogContains(c.message));
    }
    // A field the line lacks leaves its buffer as it was.
    net.Answer("OTHER\\bob\n");
    strcpy(pass, "kept");
    ASSERT_EQ(TARVWinGetWbinfoAuthUser(dom, sizeof dom, user, sizeof user, pass, sizeof pass), 0);
    EXPECT_STREQ(dom, "OTHER");
    EXPECT_STREQ(user, "bob");
    EXPECT_STREQ(pass, "kept");

    net.Answer("");
    EXPECT_EQ(TARVWinGetWbinfoAuthUser(dom, sizeof dom, user, sizeof user, pass, sizeof pass), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("verify auth user fail"));
    // The log has not been cleared since SetUp, so this looks through the messages of the whole
    // test, those of the failed calls included.
    for (const std::string &line : tarvtest::SyslogMessages())
        EXPECT_EQ(line.find("p%ss"), std::string::npos) << line;
}

TEST_F(WinsQueries, JoinedDomainIgnoresCase)
{
    WriteFile(TARV_WIN_SMB_CONF, "[global]\n\tsecurity=ads\n\tworkgroup=DOM\n");
    EXPECT_EQ(TARVWinIsJoinedDomain("dom"), 1);
    EXPECT_EQ(TARVWinIsJoinedDomain("OTHER"), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OTHER_DOMAIN);
    EXPECT_EQ(TARVWinIsJoinedDomain(""), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    // The error also carries the name of the source file that set it, so moving this check to
    // another file, or renaming that file, fails the test.
    EXPECT_STREQ(TLIBCErrGetFile(), "wins_get_all_trust_domain.cpp");
}

// ---- Trusted domains ----

const char kTrustInfo[] =
    "DOM.COM=DOM\nTRUSTA.COM=TRUSTA\nTRUSTB.COM=TRUSTB\n"
    "[DOM]\nFQDN=dom.com\n[TRUSTA]\nFQDN=trusta.com\n[TRUSTB]\nFQDN=trustb.com\n";

class WinsTrust : public WinsQueries {
protected:
    void SetUp() override
    {
        // Has to come first: it creates the private folder and forgets earlier calls. The files
        // written next replace whatever an earlier test left, including an enabletrustdomain line.
        WinsQueries::SetUp();
        WriteFile("/etc.defaults/tarvinfo.conf", "supporttrustdomain=\"yes\"\n");
        WriteFile("/etc/tarvinfo.conf", "runsamba=\"yes\"\n");
        Mode("ads");
        // kTrustInfo is used as the format of a shell printf inside single quotes, so it must not
        // hold "%", a backslash or a single quote. The plain "-e" list ends without a newline,
        // which means the last name, TRUSTB, has to be taken without one.
        wbinfo_.Script(std::string("if [ \"$*\" = '-e --verbose' ]; then printf '") + kTrustInfo +
                       "'; exit 0; fi\n"
                       "if [ \"$*\" = -e ]; then printf 'DOM\\nTRUSTA\\nTRUSTB'; exit 0; fi\nexit 1");
        // The joined domain fails every test; TRUSTA's authentication never ends but its
        // information query answers; TRUSTB passes.
        net_.Script("case \"$*\" in\n"
                    "  'ads auth -S trusta.com -P') exec sleep 60 ;;\n"
                    "  'ads info -S trusta.com') exit 0 ;;\n"
                    "  'ads auth -S trustb.com -P') exit 0 ;;\n"
                    "esac\nexit 1");
        // Lets the sleep of 60 seconds for TRUSTA end after 1.5. Because of its exec, the sleep
        // replaces the shell that runs the script instead of being its child.
        tarv::proc::SetToolTimeoutDefaultMsForTests(1500);
    }
    static void Mode(const char *security)
    {
        // Writes the whole file anew, so a test can switch the mode halfway through and only the
        // security value changes.
        WriteFile(TARV_WIN_SMB_CONF, std::string("[global]\n\tsecurity=") + security +
                                         "\n\trealm=DOM.COM\n\tworkgroup=DOM\n");
    }
    tarvtest::StandIn wbinfo_ = tarvtest::InstallStandIn(TARV_WIN_WBINFO);
    tarvtest::StandIn net_ = tarvtest::InstallStandIn(TARV_WIN_NET);
};

TEST_F(WinsTrust, ListedDomainsAreTheJoinedOneAndThoseThatAuthenticate)
{
    ASSERT_EQ(TARVWinGetAllTrustDomain(), 0);
    // DOM is listed although all its tests fail, because it is the joined domain. TRUSTA is left
    // out although its information query succeeds: authentication is what counts.
    EXPECT_EQ(ReadFile(kPrivate + "domain_list"), "DOM\nTRUSTB\n");
    EXPECT_EQ(ReadFile(kPrivate + "trust_domain_info"), kTrustInfo);
    // Shows how far each domain gets. A failed auth leads to info; if that fails too, as for DOM,
    // the controller is looked up by DNS name. For TRUSTA info answers, so no lookup follows, and
    // for TRUSTB auth passes at once. The joined domain is asked without "-S". The two log lines
    // below name the step at which DOM and TRUSTA were given up.
    EXPECT_EQ(net_.CommandLines(),
              (std::vector<std::string>{"ads auth -P", "ads info", "lookup DC dom.com", "ads auth -S trusta.com -P",
                                        "ads info -S trusta.com", "ads auth -S trustb.com -P"}));
    EXPECT_TRUE(tarvtest::SyslogContains("domain [DOM] DNS check LDAP srv fail"));
    EXPECT_TRUE(tarvtest::SyslogContains("domain [TRUSTA] auth/bind fail"));

    char name[64];
    ASSERT_EQ(TARVWinTrustDomainFQDNGet("trustb", name, sizeof name), 0);
    EXPECT_STREQ(name, "trustb.com");
    ASSERT_EQ(TARVWinTrustDomainNameGet("trusta.com", name, sizeof name), 0);
    EXPECT_STREQ(name, "TRUSTA");
    EXPECT_EQ(TARVWinTrustDomainNameGet("none.com", name, sizeof name), -1);

    // The list is built when it is missing and appended to the caller's.
    tarvtest::RemoveAll(kPrivate + "domain_list");
    tarv::ListOwner list(TLIBCSzListAlloc(1024));
    TLIBCSzListPush(list.addr(), "X");
    ASSERT_EQ(TARVWinDomainListGet(list.addr()), 0);
    ASSERT_EQ(list.p->nItem, 3);
    EXPECT_STREQ(TLIBCSzListGet(list.p, 1), "DOM");
    EXPECT_STREQ(TLIBCSzListGet(list.p, 2), "TRUSTB");

    // Outside ADS mode nothing is tested and only the joined domain is listed.
    Mode("domain");
    // The record of calls has grown during this test, so the number before the call is kept and
    // compared instead of expecting none.
    const size_t calls = net_.Calls().size();
    ASSERT_EQ(TARVWinGetAllTrustDomain(), 0);
    EXPECT_EQ(ReadFile(kPrivate + "domain_list"), "DOM\n");
    EXPECT_EQ(net_.Calls().size(), calls);
}

TEST_F(WinsTrust, UnsupportedModelRunsNoTool)
{
    // A defaults file without the key counts the same as one that says "no".
    for (const char *defaults : {"", "supporttrustdomain=\"no\"\n"}) {
        SCOPED_TRACE(defaults);
        WriteFile("/etc.defaults/tarvinfo.conf", defaults);
        char buf[64];
        tarv::ListOwner list(TLIBCSzListAlloc(1024));
        // Lambdas without captures turn into plain function pointers, which lets calls with
        // different arguments share one table. That is also why they bring their own buffers, and
        // why the list call, which needs the list from outside, stands after the loop.
        int (*const calls[])() = {
            [] { return TARVWinGetAllTrustDomain(); },
            [] {
                char b[64];
                return TARVWinTrustDomainFQDNGet("DOM", b, sizeof b);
            },
            [] {
                char b[64];
                return TARVWinTrustDomainNameGet("dom.com", b, sizeof b);
            },
            [] { return TARVWinEnableTrustDomainSet(1); },
        };
        for (auto call : calls) {
            // Clears the code so that the one left by the call before cannot pass for this call's
            // own.
            TLIBCErrSetCode(0);
            EXPECT_EQ(call(), -1);
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_SUPPORTED);
        }
        EXPECT_EQ(TARVWinDomainListGet(list.addr()), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_SUPPORTED);
        (void)buf;
    }
    EXPECT_TRUE(wbinfo_.Calls().empty());
    EXPECT_TRUE(net_.Calls().empty());
    // The switch still reads as on: the file holds no enabletrustdomain line, and the attempts to
    // set it were refused.
    EXPECT_EQ(TARVWinIsEnableTrustDomain(), 1);
}

TEST_F(WinsTrust, EnableSwitchUnderTheConfigurationLock)
{
    ASSERT_EQ(TARVWinEnableTrustDomainSet(1), 0);
    EXPECT_NE(ReadFile("/etc/tarvinfo.conf").find("enabletrustdomain=\"yes\"\n"), std::string::npos);
    ASSERT_EQ(TARVWinEnableTrustDomainSet(0), 0);
    EXPECT_NE(ReadFile("/etc/tarvinfo.conf").find("enabletrustdomain=\"no\"\n"), std::string::npos);
    // Held until the end of the test, so the call below cannot get the lock. The lower bound of 4
    // seconds shows that it waits for the lock before it gives up, and the file must still say
    // "no" although "yes" was asked for.
    tarvtest::LockHolder holder("/tmp/lock/lock_tarvinfo", LOCK_EX);
    ASSERT_TRUE(holder.held());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TARVWinEnableTrustDomainSet(1), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_NE(ReadFile("/etc/tarvinfo.conf").find("enabletrustdomain=\"no\"\n"), std::string::npos);
}

using winstest::GroupLeader;

// Adds nothing to WinsTrust but a suite name of its own, by which its tests can be selected.
class WinsTrustPidNs : public WinsTrust {};

// A pid file holds the walk back only if it names a living process that leads its group, is a
// plain file owned by root, and was written after that process started. The first loop shows that
// either file is enough; then each case breaks one of these conditions and the walk must run.
TEST_F(WinsTrustPidNs, OnlyARealListBuildHoldsTheWalkBack)
{
    GroupLeader build;
    const std::string pid = std::to_string(build.pid()) + "\n";
    for (const char *file : {"/tmp/domain_user.pid", "/tmp/domain_group.pid"}) {
        SCOPED_TRACE(file);
        WriteFile(file, pid, 0644);
        // The result is 0 even though nothing was done: giving way to a running build is not an
        // error.
        EXPECT_EQ(TARVWinGetAllTrustDomain(), 0);
        EXPECT_TRUE(wbinfo_.Calls().empty());
        tarvtest::RemoveAll(file);
    }

    pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    // Until it is waited for, an ended child still holds its process number; only after this does
    // the number stand for no process.
    waitpid(dead, nullptr, 0);
    const pid_t member = fork();  // a live process in the test's own group
    if (member == 0) {
        // Ends the child if the test stops before the kill at its end. The 8 cases below each wait
        // about 1.5 seconds for TRUSTA, some 12 seconds in all, so 120 leaves ample room.
        alarm(120);
        for (;;)
            pause();
    }
    // The defaults describe an acceptable file, so a row states only what it breaks. The last
    // three rows use the pid of the real group leader, so that owner, link or time alone must rule
    // the file out.
    struct Case {
        const char *what;
        std::string content;
        uid_t uid = 0;
        bool link = false;
        bool writtenBefore = false;
    } cases[] = {
        {"dead process", std::to_string(dead) + "\n"},
        {"no group leader", std::to_string(member) + "\n"},
        {"init", "1\n"},
        {"zero", "0\n"},
        {"no number", "abc\n"},
        {"owned by a user", pid, 1000},
        {"symbolic link to a valid file", pid, 0, true},
        {"process started after the file was written", pid, 0, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll("/tmp/domain_user.pid");
        // In the link case the valid file lies under another name and the link stands where the
        // pid file is expected.
        const std::string path = c.link ? "/tmp/real.pid" : "/tmp/domain_user.pid";
        WriteFile(path, c.content, 0644, c.uid, 0);
        if (c.link) {
            ASSERT_EQ(symlink(path.c_str(), "/tmp/domain_user.pid"), 0);
        }
        if (c.writtenBefore) {
            // An hour back is well before the build process was started in this test, as if the
            // number had since passed to a new process.
            const struct timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
        }
        const size_t before = wbinfo_.Calls().size();
        EXPECT_EQ(TARVWinGetAllTrustDomain(), 0);
        // The calls add up over the cases, so a walk shows as an increase over the number taken
        // before.
        EXPECT_GT(wbinfo_.Calls().size(), before);
        tarvtest::RemoveAll("/tmp/real.pid");
    }
    kill(member, SIGKILL);
    waitpid(member, nullptr, 0);
}

}  // namespace
