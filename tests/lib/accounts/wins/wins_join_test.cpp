// Domain join and leave end to end: the real [global] rewrite, name-service switch,
// Kerberos configuration, service manager and hook scripts over sandbox fixtures, with
// stand-ins for net, kinit, nmblookup, wbinfo, the DC test tool and the rc script.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/guard.h"
#include "lock_holder.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/ldap.h"
#include "tarv/share.h"
#include "tarv/wins.h"
#include "tarv_test.h"
#include "wins_fixture.h"
#include "tarv/list.h"

namespace {

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

// File names are appended with nothing in between, so the directory has to end in a slash.
const std::string kPrivate = TARV_WIN_PRIVATE_DIR;
const char *kSamba = "/usr/tarv/etc/rc.d/S80samba.sh";
const char *kDctest = "/usr/tarv/bin/tarvdctest";
// The [share] section is there to show that rewriting [global] leaves the other sections alone.
const std::string kAdsSmb =
    "[global]\n\tsecurity=ads\n\trealm=EX.COM\n\tworkgroup=EX\n\tpassword server=dc1\n\tnetbios name=NAS\n"
    "[share]\n\tpath=/volume1/share\n";
const std::string kWorkgroupSmb = "[global]\n\tsecurity=user\n\tworkgroup=WG\n\tnetbios name=NAS\n";

std::string NssLines(const std::string &sources)
{
    return "passwd: " + sources + "\nshadow: " + sources + "\ngroup: " + sources + "\n";
}

// Reads [global] back through the library's own parser. Callers that look up a missing key with []
// insert an empty value, so absence has to be tested with count() on a key not yet looked up.
std::map<std::string, std::string> Global()
{
    tarv::HashOwner hash(TLIBCSzHashAlloc(1024));
    EXPECT_GE(TLIBCFileGetSection(TARV_WIN_SMB_CONF, "global", hash.addr()), 0);
    tarv::ListOwner keys(TLIBCSzListAlloc(1024));
    TLIBCSzHashEnumKey(hash.p, keys.addr());
    std::map<std::string, std::string> out;
    for (int i = 0; i < keys.p->nItem; ++i) {
        const char *k = TLIBCSzListGet(keys.p, i);
        out[k] = TLIBCSzHashGetValue(hash.p, k);
    }
    return out;
}

// Polls every 20 ms for effects of detached processes, which may come after the join has returned.
// The condition is tested before the deadline, so it is tried at least once, and the steady clock
// keeps changes of the system time out of the limit.
bool WaitUntil(const std::function<bool()> &done, int seconds = 30)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A join or leave request with its strings.
struct Request {
    // The pointers in this structure lead into the strings below, so a Request must stay where it
    // was built: a copy would still point into the strings of its source.
    TARVWINJOIN join;
    std::string domain, user, password;
    Request(int blJoin, int keep, std::string d, std::string u = "", std::string p = "")
        : domain(std::move(d)), user(std::move(u)), password(std::move(p))
    {
        // Zeroing leaves szDC, szNetbios and szRealm as empty strings until a test fills them in.
        memset(&join, 0, sizeof join);
        join.blJoin = blJoin;
        join.blKeepService = keep;
        join.szDomain = domain.data();
        join.szUser = user.data();
        join.szPassword = password.data();
    }
};

// net answers by its first two words; a join also keeps a copy of the smb.ads it was
// given ("/tmp/ads.<n>"). `extra` is a case body of the test's own, tried first.
std::string NetScript(const std::string &extra)
{
    // The first case statement runs before the answer is chosen, so the configuration of a failing
    // join is kept too. Its number is the count of copies already there, which makes the first
    // /tmp/ads.0. In the second, the shell takes the first pattern that matches, so `extra`
    // overrides the defaults below it; each of its branches must end in ";;". Anything unknown
    // fails with status 1.
    return "case \"$1 $2\" in\n"
           "  'ads join'|'rpc join') n=$(ls /tmp/ads.* 2>/dev/null | wc -l); cp /usr/tarv/etc/smb.ads /tmp/ads.$n ;;\n"
           "esac\n"
           "case \"$*\" in\n" +
           extra +
           "  'ads info '*) echo Realm=EX.COM ;;\n"
           "  'lookup ldap '*) printf '10.0.0.5\\n10.0.0.6\\n' ;;\n"
           "  'ads join '*) echo 'Joined NAS to dns domain ex.com'; echo warn >&2 ;;\n"
           "  'rpc join '*) echo 'Joined domain DOM.' ;;\n"
           "  'setauthuser '*) ;;\n"
           "  *) exit 1 ;;\n"
           "esac\n";
}

class WinsJoinNetNs : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::Run({"/sbin/ip", "link", "set", "lo", "up"});
        tarvtest::MakeDirs(kPrivate);
        tarvtest::SyslogClear();
        WriteFile("/etc/tarvinfo.conf", "runsamba=\"yes\"\ndomainjoined=\"yes\"\n");
        WriteFile(TARV_NSSWITCH_CONF, NssLines("files winbind ldap"));
        WriteFile(TARV_WIN_SMB_CONF, kAdsSmb);
        WriteFile(kPrivate + "workgroup", "Workgroup: EX\n");
        // Two domains are known, under different SIDs; a lookup by another name fails, as for a
        // domain winbind cannot reach.
        wbinfo_.Script("case \"$1 $2\" in\n"
                       "  '-D EX.COM') echo 'SID : S-1-5-21-7' ;;\n"
                       "  '-D DOM') echo 'SID : S-1-5-21-9' ;;\n"
                       "  *) exit 1 ;;\n"
                       "esac");
        net_.Script(NetScript(""));
        nmblookup_.Script("printf '\\tEX #1c$ - #GROUP$ B #ACTIVE$\\n'");
        // Each hook answers the version query and exits before it records, so /tmp/hooks holds
        // real events alone, for example "dirsvs_leave --post domain EX.COM 0". The words after $1
        // come from the environment, and the hook must be executable to be run.
        for (const char *event : {"dirsvs_join", "dirsvs_leave"})
            WriteFile(std::string("/usr/libexec/") + event + "/rec",
                      std::string("#!/bin/sh\nif [ \"$1\" = --sdk-mod-ver ]; then printf 1.0; exit 0; fi\n"
                                  "echo \"") +
                          event + " $1 $TYPE $DOMAIN $RESULT\" >> /tmp/hooks\n",
                      0755);
    }
    // Picks the net calls whose command line starts with the prefix, in the order they were made.
    std::vector<std::string> NetLines(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const std::string &l : net_.CommandLines())
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }
    std::string State() const { return ReadFile(TARV_WIN_STATE_FILE); }

    tarvtest::StandIn samba_ = tarvtest::InstallStandIn(kSamba);
    tarvtest::StandIn net_ = tarvtest::InstallStandIn(TARV_WIN_NET);
    tarvtest::StandIn wbinfo_ = tarvtest::InstallStandIn(TARV_WIN_WBINFO);
    tarvtest::StandIn kinit_ = tarvtest::InstallStandIn(TARV_WIN_KINIT, "", 0, true);
    tarvtest::StandIn sync_ = tarvtest::InstallStandIn(TARV_WIN_SYNC_DC_TIME);
    tarvtest::StandIn nmblookup_ = tarvtest::InstallStandIn(TARV_WIN_NMBLOOKUP);
    tarvtest::StandIn dctest_ = tarvtest::InstallStandIn(kDctest);
    // The list-build child finds winbind running at once.
    tarvtest::NamedProcess winbindd_{"winbindd"};
};

TEST_F(WinsJoinNetNs, UpdaterLeaveFromAdsGivesWorkgroupMode)
{
    WriteFile(kPrivate + "domain_user", "EX\\alice\n");
    // With blJoin 0 the domain string is the workgroup to go back to; it is stored in upper case,
    // so "WorkGroup" becomes "WORKGROUP". Keeping the service means that the rc script is not
    // called at all.
    Request r(0, 1, "WorkGroup");
    ASSERT_EQ(TARVWinJoin1(&r.join), 0);

    std::map<std::string, std::string> global = Global();
    EXPECT_EQ(global["security"], "user");
    EXPECT_EQ(global["workgroup"], "WORKGROUP");
    EXPECT_EQ(global["realm"], "*");
    EXPECT_EQ(global.count("password server"), 0u);
    EXPECT_EQ(global.count("client NTLMv2 auth"), 0u);
    EXPECT_TRUE(Has(ReadFile(TARV_WIN_SMB_CONF), "[share]\n"));
    EXPECT_EQ(ReadFile(TARV_NSSWITCH_CONF), NssLines("files"));
    // The hook is told the domain being left, taken from the old configuration, and not the new
    // workgroup.
    EXPECT_EQ(ReadFile("/tmp/hooks"), "dirsvs_leave --post domain EX.COM 0\n");
    EXPECT_TRUE(Has(State(), "TARVWinJoin1=success\n"));
    EXPECT_TRUE(Has(ReadFile("/etc/tarvinfo.conf"), "domainjoined=\"no\""));
    EXPECT_TRUE(samba_.Calls().empty());
    EXPECT_EQ(ReadFile(kPrivate + "domain_user"), "EX\\alice\n");
    // The backup holds the configuration from before the leave, whole and unchanged.
    EXPECT_EQ(ReadFile("/usr/tarv/etc/smb.conf.bak"), kAdsSmb);
    EXPECT_TRUE(NetLines("ads join").empty());

    // Out of the domain already: nothing to tell the directory hooks.
    tarvtest::RemoveAll("/tmp/hooks");
    ASSERT_EQ(TARVWinJoin1(&r.join), 0);
    EXPECT_FALSE(Exists("/tmp/hooks"));
}

TEST_F(WinsJoinNetNs, LeaveRefusalsAndFailures)
{
    // Each of these characters alone makes a workgroup name invalid.
    for (char c : std::string(";=\"><*+:\\|?,[]/")) {
        SCOPED_TRACE(std::string(1, c));
        // Both files are planted anew for each character. That the stale backup is replaced and
        // the old join output removed shows that this happens before the name is refused, while
        // smb.conf itself stays untouched.
        WriteFile(kPrivate + "last_join_info", "old join\n");
        WriteFile("/usr/tarv/etc/smb.conf.bak", "stale\n");
        Request r(0, 0, std::string("WORK") + c + "GROUP");
        EXPECT_EQ(TARVWinJoin1(&r.join), -1);
        EXPECT_TRUE(Has(State(), "TARVWinJoin1=Invalid workgroup name.\n"));
        EXPECT_EQ(ReadFile(TARV_WIN_SMB_CONF), kAdsSmb);
        EXPECT_EQ(ReadFile("/usr/tarv/etc/smb.conf.bak"), kAdsSmb);
        EXPECT_EQ(ReadFile(kPrivate + "workgroup.bak"), "Workgroup: EX\n");
        EXPECT_FALSE(Exists(kPrivate + "last_join_info"));
    }
    EXPECT_TRUE(samba_.Calls().empty());

    // The name sources cannot be switched: everything is put back and the service is
    // started even though the caller asked to keep it as it was.
    tarvtest::RemoveAll(TARV_NSSWITCH_CONF);
    // With neither the live file nor the defaults there, the switch has nothing to work from,
    // which forces a failure after the rewrite has begun.
    tarvtest::RemoveAll(TARV_NSSWITCH_DEFAULTS_CONF);
    Request keep(0, 1, "WorkGroup");
    EXPECT_EQ(TARVWinJoin1(&keep.join), -1);
    EXPECT_EQ(ReadFile(TARV_WIN_SMB_CONF), kAdsSmb);
    EXPECT_EQ(ReadFile(kPrivate + "workgroup"), "Workgroup: EX\n");
    EXPECT_EQ(samba_.CommandLines(), (std::vector<std::string>{"start"}));
    EXPECT_TRUE(Has(State(), "TARVWinJoin1=Error System.\n"));
}

TEST_F(WinsJoinNetNs, LeaveWithoutKeepStopsAndStartsTheService)
{
    // Without the keep flag the service is stopped first and started after the change, in that
    // order.
    Request r(0, 0, "WorkGroup");
    ASSERT_EQ(TARVWinJoin1(&r.join), 0);
    EXPECT_EQ(samba_.CommandLines(), (std::vector<std::string>{"stop", "start"}));
}

TEST_F(WinsJoinNetNs, AdsJoinHappyPath)
{
    WriteFile(TARV_WIN_SMB_CONF, kWorkgroupSmb);
    // These four files stand for leftovers of an earlier domain; the join has to remove them, as
    // the loop over `gone` checks.
    WriteFile(kPrivate + "domain_list", "OLD\n");
    WriteFile(kPrivate + ".db.domain_user", "x");
    WriteFile(kPrivate + ".db.domain_group.tmp", "x");
    WriteFile(kPrivate + ".cannot_connect_to_dc", "");
    net_.Script(NetScript("  'ads join '*) cat /usr/tarv/etc/smb.ads > /tmp/during; echo ok ;;\n"));
    // Both the "EX\" prefix and the "@ex.com" suffix are taken off the user, leaving "alice" for
    // the join and for setauthuser alike. The domain is given in lower case and must come out as
    // EX.COM.
    Request r(1, 0, "ex.com", "EX\\alice@ex.com", "pw");
    // The short name is raised to upper case as well, and serves as the workgroup in smb.ads and
    // in the "ads info -w EX" query.
    strcpy(r.join.szNetbios, "ex");
    ASSERT_EQ(TARVWinJoin1(&r.join), 0);

    EXPECT_EQ(ReadFile("/tmp/during"), "[global]\nsecurity=ads\nworkgroup=EX\nrealm=EX.COM\n");
    EXPECT_FALSE(Exists("/usr/tarv/etc/smb.ads"));
    EXPECT_EQ(NetLines("ads info"), (std::vector<std::string>{"ads info -w EX"}));
    EXPECT_EQ(NetLines("ads join"), (std::vector<std::string>{"ads join -U alice -s /usr/tarv/etc/smb.ads"}));
    EXPECT_EQ(NetLines("setauthuser"), (std::vector<std::string>{"setauthuser -U alice"}));
    std::map<std::string, std::string> global = Global();
    EXPECT_EQ(global["security"], "ads");
    EXPECT_EQ(global["realm"], "EX.COM");
    EXPECT_EQ(global["workgroup"], "EX");
    EXPECT_EQ(ReadFile(TARV_NSSWITCH_CONF), NssLines("files winbind ldap"));
    EXPECT_TRUE(Has(ReadFile(TARV_WIN_KRB5_CONF), "default_realm = EX.COM"));
    EXPECT_EQ(kinit_.Calls().size(), 1u);
    for (const char *gone : {"domain_list", ".db.domain_user", ".db.domain_group.tmp", ".cannot_connect_to_dc"})
        EXPECT_FALSE(Exists(kPrivate + gone)) << gone;
    EXPECT_EQ(ReadFile("/tmp/hooks"), "dirsvs_join --post domain EX.COM 0\n");
    EXPECT_TRUE(Has(State(), "TARVWinJoin1=success\n"));
    EXPECT_TRUE(Has(ReadFile(kPrivate + "last_join_info"), "ok\n"));
    // The join stops the service, switches the sources and starts it again; the detached
    // list-build child then asks for the database backup.
    ASSERT_TRUE(WaitUntil([&] { return samba_.CommandLines().size() >= 3; }));
    EXPECT_EQ(samba_.CommandLines(), (std::vector<std::string>{"stop", "start", "bkptdb"}));
    EXPECT_TRUE(WaitUntil([] { return tarvtest::SyslogContains("backup tdb"); }));
}

TEST_F(WinsJoinNetNs, DcListRetriedFromItsEndAndThePasswordInNoArgumentVector)
{
    // The quote and the command substitution would be changed or run if the password ever passed
    // through a shell unquoted.
    const std::string password = "a\"b$(id)";
    // The join succeeds with "-S a.ex" and fails otherwise; the narrower pattern has to stand
    // first, since the second one matches it too.
    net_.Script(NetScript("  'ads join '*' -S a.ex') echo ok ;;\n"
                          "  'ads join '*) echo failed >&2; exit 1 ;;\n"));
    Request r(1, 1, "EX.COM", "user", password);
    strcpy(r.join.szDC, "a.ex,*,b_bad!,10.0.0.1:389");
    strcpy(r.join.szNetbios, "EX");
    ASSERT_EQ(TARVWinJoin1(&r.join), 0);
    const std::string base = "ads join -U user -s /usr/tarv/etc/smb.ads";
    EXPECT_EQ(NetLines("ads join"), (std::vector<std::string>{base, base + " -S 10.0.0.1:389", base + " -S a.ex"}));
    // Every join and the stored account get the password through PASSWD, as it was given;
    // no argument vector of any tool the join ran holds it.
    size_t withPassword = 0;
    for (const tarvtest::StandInCall &c : net_.Calls()) {
        // argv[0] is the program, so "ads join" has its second word at index 2 and setauthuser
        // stands at index 1. Three joins and one setauthuser give the four calls counted below.
        if (c.argv.size() > 2 && (c.argv[2] == "join" || c.argv[1] == "setauthuser")) {
            EXPECT_EQ(c.Env("PASSWD"), password) << ::testing::PrintToString(c.argv);
            ++withPassword;
        }
    }
    EXPECT_EQ(withPassword, 4u);
    // The search is for the tail of the password, without its quote, so that a copy with the quote
    // escaped is found as well.
    for (const tarvtest::StandIn *tool : {&net_, &kinit_, &nmblookup_, &wbinfo_})
        for (const tarvtest::StandInCall &c : tool->Calls())
            for (const std::string &arg : c.argv)
                EXPECT_FALSE(Has(arg, "b$(id)")) << arg;
    EXPECT_EQ(ReadFile("/tmp/ads.0"), "[global]\nsecurity=ads\nworkgroup=EX\nrealm=EX.COM\n"
                                      "password server=a.ex,*,b_bad!,10.0.0.1:389\n");
    // The output of all attempts is gathered in order: two failures, then the success.
    EXPECT_EQ(ReadFile(kPrivate + "last_join_info"), "failed\nfailed\nok\n");
    for (const std::string &line : tarvtest::SyslogMessages())
        EXPECT_FALSE(Has(line, "b$(id)")) << line;
    EXPECT_FALSE(Has(State(), "b$(id)"));
}

TEST_F(WinsJoinNetNs, FallsBackToTheNt4Join)
{
    // No realm can be found and the domain has no dot: the ADS attempt ends at once.
    net_.Script(NetScript("  'ads info '*) exit 1 ;;\n  'lookup dc '*) exit 1 ;;\n  'lookup pdc '*) echo 10.0.0.9 ;;\n"));
    // The lower-case name must appear as DOM in every query below.
    Request nt4(1, 1, "dom", "u", "p");
    ASSERT_EQ(TARVWinJoin1(&nt4.join), 0);
    // The whole list is compared, so it also proves that no "ads join" was tried: both realm
    // queries fail, the controller lookups follow, and the rpc join comes next.
    EXPECT_EQ(net_.CommandLines(),
              (std::vector<std::string>{"ads info -w DOM", "ads info -S DOM", "lookup dc DOM", "lookup pdc DOM",
                                        "rpc join -U u -s /usr/tarv/etc/smb.ads", "setauthuser -U u"}));
    EXPECT_EQ(ReadFile("/tmp/ads.0"),
              "[global]\nsecurity=domain\nworkgroup=DOM\nrealm=*\nclient NTLMv2 auth=no\n");
    EXPECT_EQ(ReadFile(kPrivate + "pdc_ip"), "10.0.0.9\n");
    EXPECT_EQ(Global()["security"], "domain");
    EXPECT_TRUE(kinit_.Calls().empty());

    // A failed login with a plain DC list is not tried again without addresses.
    net_.Script(NetScript(""));
    // The realm is found this time and the Kerberos login is what fails, so the ADS attempt gets
    // further before it is given up.
    kinit_.Script("echo 'Preauthentication failed' >&2; exit 1");
    // The net log goes on from the first join, so its length is kept to cut out the second join's
    // calls.
    const size_t before = net_.CommandLines().size();
    Request krb(1, 1, "EX.COM", "u", "p");
    strcpy(krb.join.szDC, "dc1");
    strcpy(krb.join.szNetbios, "EX");
    ASSERT_EQ(TARVWinJoin1(&krb.join), 0);
    EXPECT_EQ(kinit_.Calls().size(), 2u);
    const std::vector<std::string> all = net_.CommandLines();
    const std::vector<std::string> second(all.begin() + static_cast<long>(before), all.end());
    // The default script has no answer for "lookup dc" and "lookup pdc", so both fail; the rpc
    // join is tried all the same and the request succeeds.
    EXPECT_EQ(second, (std::vector<std::string>{"ads info -w dc1", "lookup ldap EX.COM", "lookup dc EX", "lookup pdc EX",
                                                "rpc join -U u -s /usr/tarv/etc/smb.ads", "setauthuser -U u"}));
    EXPECT_TRUE(tarvtest::SyslogContains("krb5 login with ip failed"));
}

TEST_F(WinsJoinNetNs, CallersRealmNeverBreaksOutOfItsLine)
{
    Request r(1, 1, "EX.COM", "u", "p");
    // Written out as it is, this realm would add a second security line to any file that has a
    // realm line.
    strcpy(r.join.szRealm, "EX.COM\nsecurity=share");
    strcpy(r.join.szNetbios, "EX");
    // The result is left open: the test holds whether the request is refused or the realm is
    // cleaned, since it looks at the files alone. Some of them may be absent after a refusal,
    // hence the Exists test in the loop.
    TARVWinJoin1(&r.join);
    for (const std::string &path : {std::string("/tmp/ads.0"), std::string(TARV_WIN_SMB_CONF),
                                    std::string(TARV_WIN_KRB5_CONF)})
        EXPECT_FALSE(Exists(path) && Has(ReadFile(path), "security=share")) << path;
    EXPECT_NE(Global()["security"], "share");
}

// The DC the join recorded sits on a veth peer; port 445 answers or refuses.
class WinsJoinPortNetNs : public WinsJoinNetNs {
protected:
    void SetUp() override
    {
        // The base must run first, because it writes the member configuration that is replaced
        // below.
        WinsJoinNetNs::SetUp();
        const tarvtest::RunResult r = tarvtest::Run(
            {"/bin/sh", "-c",
             "ip link add eth0 type veth peer name peer0 && ip addr add 10.9.0.1/24 dev eth0 && "
             "ip addr add 10.9.0.2/24 dev peer0 && ip link set eth0 up && ip link set peer0 up"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The machine starts outside a domain, with contents that differ from what a join writes,
        // so a restore can be told from a join.
        WriteFile(TARV_WIN_SMB_CONF, kWorkgroupSmb);
        WriteFile(kPrivate + "workgroup", "Workgroup: OLD\n");
    }
    // The join records the DC it used, that many seconds before now.
    void Recorded(long ago)
    {
        net_.Script(NetScript("  'ads join '*) printf 'ads:dc_name=10.9.0.2\\nads:mtime=%s\\n' $(($(date +%s) - " +
                              std::to_string(ago) + ")) > " + kPrivate + "domain_info ;;\n"));
    }
    int Join()
    {
        Request r(1, 1, "EX.COM", "u", "p");
        strcpy(r.join.szNetbios, "EX");
        return TARVWinJoin1(&r.join);
    }
};

TEST_F(WinsJoinPortNetNs, UnreachableRecentDcFailsTheJoin)
{
    // Some seconds short of the limit: a busy machine may pass a second boundary between
    // the record and its test.
    Recorded(25);
    EXPECT_EQ(Join(), -1);
    EXPECT_TRUE(Has(State(), "TARVWinJoin1=445/tcp is unreachable for DC. Please check the network and firewall "
                             "settings.\n"));
    EXPECT_TRUE(tarvtest::SyslogContains("445/tcp for DC [10.9.0.2] is unreachable."));
    // The join itself had succeeded by then, so the failed port test has to put back both files.
    EXPECT_EQ(ReadFile(TARV_WIN_SMB_CONF), kWorkgroupSmb);
    EXPECT_EQ(ReadFile(kPrivate + "workgroup"), "Workgroup: OLD\n");
    // The DC test tool may run after the join has returned, so its call is waited for. Its
    // arguments are the workgroup and then the realm.
    ASSERT_TRUE(WaitUntil([&] { return !dctest_.Calls().empty(); }));
    EXPECT_EQ(dctest_.CommandLines(), (std::vector<std::string>{"EX EX.COM"}));

    // An older record is not tested.
    Recorded(31);
    // Still nobody listens on the port, so success can only mean that the test was skipped for a
    // record 31 seconds old.
    EXPECT_EQ(Join(), 0);
}

TEST_F(WinsJoinPortNetNs, ListeningDcPassesTheTest)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(445);
    inet_pton(AF_INET, "10.9.0.2", &sin.sin_addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin), 0) << strerror(errno);
    // No accept is needed: the kernel completes connections to a listening socket by itself and
    // queues them, which is enough for a test that only connects.
    ASSERT_EQ(listen(fd, 4), 0);
    // A record of this very moment is within the limit, so the port is really tested and the
    // success is not due to skipping.
    Recorded(0);
    EXPECT_EQ(Join(), 0);
    EXPECT_EQ(Global()["security"], "ads");
    close(fd);
}

TEST_F(WinsJoinNetNs, RestoreWaitsForTheShareLock)
{
    // The restore must also drop this cached share database, which is checked at the end.
    WriteFile(TARV_SHARE_DB_PATH, "cache");
    // Taking away both name-service files makes the leave fail and so leads into the restore.
    tarvtest::RemoveAll(TARV_NSSWITCH_CONF);
    tarvtest::RemoveAll(TARV_NSSWITCH_DEFAULTS_CONF);
    // The lock is held before the leave starts and given up by the thread after three seconds; the
    // leave has to wait for it rather than fail or go on without it.
    auto holder = std::make_unique<tarvtest::LockHolder>("/tmp/lock/lock_smb", LOCK_EX);
    ASSERT_TRUE(holder->held());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        holder.reset();
    });
    const auto start = std::chrono::steady_clock::now();
    Request r(0, 1, "WorkGroup");
    EXPECT_EQ(TARVWinJoin1(&r.join), -1);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The thread uses `holder` by reference, so it must have ended before the test leaves this
    // scope.
    release.join();
    // The clock starts slightly after the thread, so the wait may measure a little under three
    // seconds; 2.5 leaves room for that.
    EXPECT_GE(took, 2.5);
    EXPECT_EQ(ReadFile(TARV_WIN_SMB_CONF), kAdsSmb);
    EXPECT_FALSE(Exists(TARV_SHARE_DB_PATH));
}

// A list build of an earlier join, as a process group: its leader and a child.
class Build {
public:
    Build()
    {
        // The leader sends its child's pid through this pipe. The read in the constructor blocks
        // until it arrives, so both processes exist, in their group, once a Build is constructed.
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        leader_ = fork();
        if (leader_ == 0) {
            // The group is set before the second fork so that the child inherits it. The parent
            // makes the same call, so the group exists whichever of the two runs first.
            setpgid(0, 0);
            const pid_t child = fork();
            if (child == 0) {
                // Ends the process by itself if the test dies without its destructor. A fork does
                // not pass on a pending alarm, so the leader sets its own.
                alarm(120);
                for (;;)
                    pause();
            }
            if (write(fds[1], &child, sizeof child) != sizeof child)
                _exit(1);
            alarm(120);
            for (;;)
                pause();
        }
        setpgid(leader_, leader_);
        EXPECT_EQ(read(fds[0], &child_, sizeof child_), static_cast<ssize_t>(sizeof child_));
        close(fds[0]);
        close(fds[1]);
    }
    ~Build()
    {
        kill(child_, SIGKILL);
        kill(leader_, SIGKILL);
        // Only the leader is a child of the test and can be reaped here; the inner process is left
        // to whoever inherits it.
        waitpid(leader_, nullptr, 0);
    }
    pid_t leader() const { return leader_; }
    pid_t child() const { return child_; }

private:
    pid_t leader_ = -1, child_ = -1;
};

// Ended, or a zombie waiting for its parent.
bool Ended(pid_t pid)
{
    // An empty text means that the process is gone. Otherwise the state letter comes two places
    // after the last ")": the name in parentheses may hold one itself, as in "42 (a) b) Z 1",
    // where searching from the end still finds Z.
    const std::string text = winstest::ProcText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = text.rfind(')');
    return close == std::string::npos || text.substr(close + 2, 1) == "Z";
}

class WinsJoinBuildsPidNs : public WinsJoinNetNs {
protected:
    int Nt4Join()
    {
        // With the realm query failing and no dot in "DOM", the join takes the NT4 way, without
        // Kerberos.
        net_.Script(NetScript("  'ads info '*) exit 1 ;;\n"));
        Request r(1, 1, "DOM", "u", "p");
        return TARVWinJoin1(&r.join);
    }
};

TEST_F(WinsJoinBuildsPidNs, SecondJoinStopsRunningBuilds)
{
    Build build;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The file names the leader alone, yet the child has to end too, so the signal must go to the
    // whole group.
    WriteFile(TARV_WIN_DOMAIN_USER_PID, std::to_string(build.leader()) + "\n");
    ASSERT_EQ(Nt4Join(), 0);
    int status = 0;
    // The test is the leader's parent and reaps it, which yields the ending signal: SIGTERM, not
    // SIGKILL.
    ASSERT_EQ(waitpid(build.leader(), &status, 0), build.leader());
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // The child is orphaned by now and may stay a zombie until it is reaped, which Ended accepts.
    EXPECT_TRUE(WaitUntil([&] { return Ended(build.child()); }, 5));
    EXPECT_FALSE(Exists(TARV_WIN_DOMAIN_USER_PID));
}

TEST_F(WinsJoinBuildsPidNs, PidFilesThatNameNoBuildSignalNobody)
{
    tarvtest::NamedProcess bystander("bystander", {SIGTERM});
    Build foreign;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // None of these may lead to a signal. Used as process groups, 1 would turn into kill(-1),
    // which reaches every process the caller may signal, and 0 into the caller's own group. The
    // third text names a real group leader, but its file belongs to uid 1000 instead of root.
    struct Case {
        std::string text;
        uid_t owner;
    } cases[] = {{"1\n", 0}, {"0\n", 0}, {std::to_string(foreign.leader()) + "\n", 1000}, {"99999\n", 0}};
    tarvtest::PausesPassAtOnce clock;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(TARV_WIN_DOMAIN_GROUP_PID, c.text, 0644, c.owner);
        // Emptied for each case, so that the exact comparison below sees the pauses of one join. A
        // further pause, such as waiting for a process to end, would fail it.
        clock.Clear();
        ASSERT_EQ(Nt4Join(), 0);
        EXPECT_FALSE(Exists(TARV_WIN_DOMAIN_GROUP_PID));
        // The stopped service's second before the name-service switch changes.
        EXPECT_EQ(clock.Pauses(), std::vector<std::chrono::microseconds>{std::chrono::seconds(1)});
    }
    // Checked once after all cases: a SIGTERM sent in any of them would have been counted by the
    // bystander or have ended the foreign group.
    EXPECT_EQ(bystander.Signals(SIGTERM, 200), 0);
    EXPECT_FALSE(Ended(foreign.leader()));
    EXPECT_FALSE(Ended(foreign.child()));
}

}  // namespace
