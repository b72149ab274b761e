// Adapter rule files, the service check over them and the firewall reload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/firewall.h"
#include "tarv_test.h"

using tarvtest::MakeDirs;
using tarvtest::RemoveAll;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

namespace {

// Owns the adapter returned through p. The destructor frees it even when an ASSERT leaves the test
// early.
struct Adapter {
    TARV_FW_ADAPTER *p = nullptr;
    ~Adapter() { TARVFirewallAdapterFree(p); }
};

// A value copy of one list node. Strings are held as std::string, so == compares the text and not
// the addresses, and the copies outlive the adapter.
struct Rule {
    int id, enabled;
    std::string source, ports;
    int protocol, allow;
    bool operator==(const Rule &o) const
    {
        return id == o.id && enabled == o.enabled && source == o.source && ports == o.ports &&
               protocol == o.protocol && allow == o.allow;
    }
};

// GoogleTest prints a failed comparison through this operator, which it finds because it shares
// Rule's namespace.
std::ostream &operator<<(std::ostream &os, const Rule &r)
{
    return os << "{" << r.id << "," << r.enabled << "," << r.source << "," << r.ports << "," << r.protocol << ","
              << r.allow << "}";
}

std::vector<Rule> Rules(const TARV_FW_ADAPTER *a)
{
    std::vector<Rule> out;
    for (const TARV_FW_RULES *r = a->rules; r != nullptr; r = r->next)
        out.push_back({r->id, r->enabled, r->source, r->ports, r->protocol, r->allow});
    return out;
}

// Builds a section with all five fields present, since a rule that lacks one is skipped. Callers
// vary the name and the ports and can append further lines through extra.
std::string RuleSection(const std::string &name, const std::string &ports, const std::string &extra = "")
{
    return "[" + name + "]\nports=" + ports + "\nenabled=1\nsource=any\nprotocol=1\nallow=1\n" + extra;
}

class FirewallRules : public ::testing::Test {
protected:
    // Leaves one service definition, TFTP, beside the built-in services, so the tests know which
    // SYS: ids exist. The log is cleared last, so messages from an earlier test cannot satisfy a
    // SyslogContains check.
    void SetUp() override
    {
        RemoveAll("/usr/tarv/etc/services.d");
        RemoveAll("/usr/local/etc/services.d");
        RemoveAll("/etc/firewall");
        WriteFile("/etc.defaults/tarvinfo.conf", "");
        WriteFile("/etc/tarvinfo.conf", "");
        MakeDirs("/usr/local/etc/services.d");
        WriteFile("/usr/local/etc/services.d/tftp.sc", "[TFTP]\ntitle=TFTP\ndesc=TFTP\ndst.ports=69/udp\n");
        tarvtest::SyslogClear();
    }
};

TEST_F(FirewallRules, RuleFileIsReadSectionBySection)
{
    const std::string longSource(200, 's');
    // Traced by section: RULE_1 loses the unknown id "nosuch" and its protocol 0 becomes 1. RULE_2
    // names nothing but an unknown service and is dropped. RULE_3 had an empty list from the start
    // and stays. RULE_4 has no allow, RULE_x has no number and OTHER is no rule, so these three
    // are skipped. RULE_9 reads "7abc" as enabled 1. RULE_5 loses its empty item and its protocol
    // -4 becomes 1.
    WriteFile("/etc/firewall/lan.conf",
              "[ADAPTERfoo]\npolicy=2\n"
              "[RULE_1]\nports=SYS:ssh,nosuch\nenabled=1\nsource=192.168.1.0/24\nprotocol=0\nallow=1\n"
              "[RULE_2]\nports=SYS:nosuch\nenabled=1\nsource=any\nprotocol=1\nallow=1\n"
              "[RULE_3]\nports=SYS:\nenabled=0\nsource=" + longSource + "\nprotocol=3\nallow=0\n"
              "[RULE_4]\nports=22\nenabled=1\nsource=any\nprotocol=1\n"
              "[RULE_x]\nports=22\nenabled=1\nsource=any\nprotocol=1\nallow=1\n"
              "[OTHER]\nkey=value\n"
              "[RULE_9]\nports=8000:8010\nenabled=7abc\nsource=10.0.0.1\nprotocol=2\nallow=1\n"
              "[RULE_5]\nports=SYS:TFTP,,ssh\nenabled=1\nsource=any\nprotocol=-4\nallow=0\n");
    Adapter a;
    ASSERT_EQ(TARVFirewallRuleGetByAdapter("/etc/firewall", "lan", &a.p), 4);
    ASSERT_NE(a.p, nullptr);
    // The name comes from the argument "lan", not from the "foo" in the section header.
    EXPECT_STREQ(a.p->name, "lan");
    EXPECT_EQ(a.p->policy, 2);
    // Rules keep the order of the file, not of their ids: 9 comes before 5. The source of 200
    // characters is cut to 127.
    EXPECT_EQ(Rules(a.p), (std::vector<Rule>{
                              {1, 1, "192.168.1.0/24", "SYS:ssh", 1, 1},
                              {3, 0, longSource.substr(0, 127), "SYS:", 3, 0},
                              {9, 1, "10.0.0.1", "8000:8010", 2, 1},
                              {5, 1, "any", "SYS:TFTP,ssh", 1, 0},
                          }));
    EXPECT_TRUE(SyslogContains("Failed to get rule field"));
    EXPECT_TRUE(SyslogContains("Failed to parse id from 'RULE_x', ret = 0"));
    EXPECT_TRUE(SyslogContains("unknown section name=[OTHER]"));
}

TEST_F(FirewallRules, MissingFileEmptyFileAndBadArguments)
{
    Adapter missing;
    // A missing file is no error: the result is 0 and a blank adapter is still allocated, which
    // the caller has to free. The empty name tells it apart from a file without rules, checked
    // next.
    ASSERT_EQ(TARVFirewallRuleGetByAdapter("/etc/firewall", "wan", &missing.p), 0);
    ASSERT_NE(missing.p, nullptr);
    EXPECT_STREQ(missing.p->name, "");
    EXPECT_EQ(missing.p->policy, 0);
    EXPECT_EQ(missing.p->rules, nullptr);

    // The policy stands outside a section, so it is not taken up and stays 0.
    WriteFile("/etc/firewall/wan.conf", "policy=3\n");
    Adapter empty;
    ASSERT_EQ(TARVFirewallRuleGetByAdapter("/etc/firewall", "wan", &empty.p), 0);
    ASSERT_NE(empty.p, nullptr);
    EXPECT_STREQ(empty.p->name, "wan");
    EXPECT_EQ(empty.p->policy, 0);
    EXPECT_EQ(empty.p->rules, nullptr);

    TARV_FW_ADAPTER *out = nullptr;
    // Read the three arrays by column: call 0 lacks the directory, call 1 the name and call 2 the
    // out-pointer.
    const char *dirs[] = {nullptr, "/etc/firewall", "/etc/firewall"};
    const char *names[] = {"wan", nullptr, "wan"};
    TARV_FW_ADAPTER **outs[] = {&out, &out, nullptr};
    for (int i = 0; i < 3; ++i) {
        // Resetting the code stops the error of the previous round from passing for this one's.
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVFirewallRuleGetByAdapter(dirs[i], names[i], outs[i]), -1) << i;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER) << i;
    }
    EXPECT_EQ(out, nullptr);
}

TEST_F(FirewallRules, BufRuleInitWantsAnEmptyPointer)
{
    TARV_FW_RULES *rule = nullptr;
    ASSERT_EQ(TARVFirewallBufRuleInit(&rule), 0);
    ASSERT_NE(rule, nullptr);
    EXPECT_STREQ(rule->ports, "");
    EXPECT_EQ(rule->next, nullptr);
    // The second call must refuse a pointer that is already set. Overwriting it would lose the
    // first rule, so the address is compared afterwards.
    TARV_FW_RULES *kept = rule;
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVFirewallBufRuleInit(&rule), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(rule, kept);
    EXPECT_EQ(TARVFirewallBufRuleInit(nullptr), -1);
    TARVFirewallRulesFree(rule);
}

TEST_F(FirewallRules, ServiceCheckOverEveryAdapter)
{
    // A result of 1 means some adapter's rule names the service, 0 that none does, and -1 that the
    // directory could not be checked, as when it is empty or holds a file without .conf in its
    // name.
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files;  // name, content
        const char *id;
        int result;
    } cases[] = {
        {"empty directory", {}, "ssh", -1},
        {"a name without .conf", {{"lan.conf", RuleSection("RULE_1", "SYS:ssh")}, {"README", "x"}}, "ssh", -1},
        {"exact id", {{"lan.conf", RuleSection("RULE_1", "SYS:TFTP")}}, "TFTP", 1},
        {"ids compare exactly", {{"lan.conf", RuleSection("RULE_1", "SYS:TFTP")}}, "tftp", 0},
        {"plain ports pass", {{"lan.conf", RuleSection("RULE_1", "22,ssh")}}, "ssh", 0},
        {"a later adapter", {{"eth0.conf", RuleSection("RULE_1", "SYS:TFTP")}, {"eth1.conf", RuleSection("RULE_2", "SYS:TFTP,ssh")}}, "ssh", 1},
        // The backup's adapter is "lan": lan.conf is what is read for it.
        {"backup read as its adapter", {{"lan.conf.bak", RuleSection("RULE_1", "SYS:ssh")}}, "ssh", 0},
        {"backup beside its file", {{"lan.conf", RuleSection("RULE_1", "SYS:ssh")}, {"lan.conf.bak", RuleSection("RULE_1", "SYS:TFTP")}}, "TFTP", 0},
        // A rule whose service list was emptied names no service; it fails nothing.
        {"empty service list", {{"eth0.conf", RuleSection("RULE_1", "SYS:")}, {"eth1.conf", RuleSection("RULE_1", "SYS:ssh")}}, "ssh", 1},
    };
    for (const Case &c : cases) {
        RemoveAll("/etc/firewall");
        // The directory is made even for a case without files, so that case tests an empty
        // directory and not a missing one, which is tried after the loop.
        MakeDirs("/etc/firewall");
        for (const auto &f : c.files)
            WriteFile("/etc/firewall/" + f.first, f.second);
        EXPECT_EQ(TARVFirewallServCheckExist(c.id), c.result) << c.what;
    }
    RemoveAll("/etc/firewall");
    EXPECT_EQ(TARVFirewallServCheckExist("ssh"), -1);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVFirewallServCheckExist(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(FirewallRules, ReloadRunsTheServiceScript)
{
    // The script exits with 7 and both reloads still return 0: running it counts, not its status.
    auto script = tarvtest::InstallStandIn(TARV_FW_RELOAD_SCRIPT, "", 7);
    EXPECT_EQ(TARVFirewallReload(), 0);
    const int32_t on = 1;
    EXPECT_EQ(TARVFirewallRulesReload("/tmp/fw rules", &on), 0);
    // The plain reload passes 0 and the standard directory. The other call passes the pointed-to
    // number and the given path.
    EXPECT_EQ(script.CommandLines(),
              (std::vector<std::string>{"force-reload 0 /etc/firewall", "force-reload 1 /tmp/fw rules"}));
    // The joined command line cannot show where arguments end. This shows that the path with a
    // space arrived as a single argument.
    EXPECT_EQ(script.Calls().at(1).argv.at(3), "/tmp/fw rules");

    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVFirewallRulesReload(nullptr, &on), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVFirewallRulesReload("/etc/firewall", nullptr), -1);
    // Still two calls, so the refused ones did not reach the script.
    EXPECT_EQ(script.Calls().size(), 2u);

    RemoveAll(TARV_FW_RELOAD_SCRIPT);
    EXPECT_EQ(TARVFirewallReload(), -1);
    EXPECT_TRUE(SyslogContains("Failed to do command '/usr/tarv/etc/rc.d/S01iptables.sh force-reload /etc/firewall'. ret=-1"));
}

}  // namespace
