// The Kerberos client configuration and the join account's login, with stand-ins for
// kinit and the clock tool that record their argument vectors and standard input.
#include <gtest/gtest.h>
#include <profile.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/wins.h"
#include "tarv_test.h"

namespace {

using tarvtest::ReadFile;
using tarvtest::WriteFile;

struct Request {
    TARVWINJOIN join;
    std::string domain = "EX.COM", user = "alice", password = "s3cret";
    Request(const char *realm, const char *dc)
    {
        memset(&join, 0, sizeof join);
        join.blJoin = 1;
        join.szDomain = domain.data();
        join.szUser = user.data();
        join.szPassword = password.data();
        strcpy(join.szRealm, realm);
        strcpy(join.szDC, dc);
    }
};

std::string Krb5(const char *dns, const std::string &kdcLines)
{
    return std::string("[libdefaults]\n\tdefault_realm = EX.COM\n\tdns_lookup_realm = true\n\tdns_lookup_kdc = ") +
           dns + "\n\n[realms]\n\tEX.COM = {\n" + kdcLines + "\t}\n";
}

TEST(WinsKrb5Conf, FileBytes)
{
    const std::string kdcs = "\t\tkdc = dc1\n\t\tkdc = dc2\n";
    struct Case {
        const char *dc;
        int withKdc, dnsLookup;
        std::string text;
    } cases[] = {
        {"dc1:88,*,dc2", 1, 1, Krb5("true", kdcs)},
        {"dc1:88,,*,dc2", 1, 0, Krb5("false", kdcs)},
        {"dc1:88,*,dc2", 0, 0, Krb5("true", "")},
        {"", 1, 0, Krb5("true", "")},
        {"*", 1, 0, Krb5("true", "")},
        // An IPv6 address keeps its colons; only a port goes.
        {"[fd00::10]:88,fd00::11,*,dc3:750,[fd00::12]", 1, 0,
         Krb5("false", "\t\tkdc = [fd00::10]\n\t\tkdc = [fd00::11]\n\t\tkdc = dc3\n\t\tkdc = [fd00::12]\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dc) + " " + std::to_string(c.withKdc) + std::to_string(c.dnsLookup));
        Request r("EX.COM", c.dc);
        ASSERT_EQ(TARVWinCreateKrb5Conf(&r.join, c.withKdc, c.dnsLookup), 1);
        EXPECT_EQ(ReadFile(TARV_WIN_KRB5_CONF), c.text);
    }
}

TEST(WinsKrb5Conf, RefusedOrFailedWritesKeepTheOldFile)
{
    const std::string old = "old\n";
    for (const char *realm : {"EX.COM\n[x]", "EX.COM }", "EX COM"}) {
        WriteFile(TARV_WIN_KRB5_CONF, old);
        Request r(realm, "");
        EXPECT_EQ(TARVWinCreateKrb5Conf(&r.join, 1, 1), -1) << realm;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(ReadFile(TARV_WIN_KRB5_CONF), old);
    }
    Request badKdc("EX.COM", "dc1,{x");
    EXPECT_EQ(TARVWinCreateKrb5Conf(&badKdc.join, 1, 1), -1);
    EXPECT_EQ(ReadFile(TARV_WIN_KRB5_CONF), old);

    const tarvtest::RunResult ro =
        tarvtest::Run({"/bin/sh", "-c", "mount --bind /etc /etc && mount -o remount,bind,ro /etc"});
    ASSERT_EQ(ro.status, 0) << ro.err;
    Request r("EX.COM", "dc1");
    EXPECT_EQ(TARVWinCreateKrb5Conf(&r.join, 1, 1), -1);
    EXPECT_EQ(ReadFile(TARV_WIN_KRB5_CONF), old);
    tarvtest::Run({"/bin/umount", "/etc"});
}

// What the Kerberos library's own profile reader finds under one path of the file.
std::vector<std::string> ProfileValues(const std::vector<const char *> &path)
{
    profile_t profile = nullptr;
    if (profile_init_path(TARV_WIN_KRB5_CONF, &profile) != 0)
        return {"<unreadable>"};
    std::vector<const char *> names = path;
    names.push_back(nullptr);
    char **values = nullptr;
    std::vector<std::string> out;
    if (profile_get_values(profile, names.data(), &values) == 0) {
        for (char **v = values; *v != nullptr; ++v)
            out.emplace_back(*v);
        profile_free_list(values);
    }
    profile_release(profile);
    return out;
}

// Read back by the Kerberos library: the profile reader for the structure, kinit for the
// KDC addresses it really tries (its trace; this network namespace reaches none of them).
TEST(WinsKrb5ConfReadNetNs, KerberosReadsTheRealmAndEveryKdcAddress)
{
    Request r("EX.COM", "[fd00::10]:88,fd00::11,*,192.0.2.7:750,,[fd00::12]");
    ASSERT_EQ(TARVWinCreateKrb5Conf(&r.join, 1, 0), 1);
    EXPECT_EQ(ProfileValues({"libdefaults", "default_realm"}), std::vector<std::string>{"EX.COM"});
    EXPECT_EQ(ProfileValues({"libdefaults", "dns_lookup_kdc"}), std::vector<std::string>{"false"});
    EXPECT_EQ(ProfileValues({"realms", "EX.COM", "kdc"}),
              (std::vector<std::string>{"[fd00::10]", "[fd00::11]", "192.0.2.7", "[fd00::12]"}));

    tarvtest::RunOptions opts;
    opts.input = "pw\n";
    opts.env = {"KRB5_TRACE=/dev/stdout", "KRB5_CONFIG=" TARV_WIN_KRB5_CONF};
    const tarvtest::RunResult kinit = tarvtest::Run({"/usr/bin/kinit", "alice@EX.COM"}, opts);
    std::vector<std::string> resolved;
    const std::string mark = "Resolving hostname ";
    for (size_t at = kinit.out.find(mark); at != std::string::npos; at = kinit.out.find(mark, at + 1)) {
        const size_t from = at + mark.size();
        resolved.push_back(kinit.out.substr(from, kinit.out.find('\n', from) - from));
    }
    EXPECT_EQ(resolved, (std::vector<std::string>{"fd00::10", "fd00::11", "192.0.2.7", "fd00::12"})) << kinit.out;
    EXPECT_NE(kinit.err.find("Cannot contact any KDC for realm 'EX.COM'"), std::string::npos) << kinit.err;

    // Without KDCs the realm is left to DNS.
    Request dnsOnly("EX.COM", "");
    ASSERT_EQ(TARVWinCreateKrb5Conf(&dnsOnly.join, 1, 0), 1);
    EXPECT_EQ(ProfileValues({"libdefaults", "dns_lookup_kdc"}), std::vector<std::string>{"true"});
    EXPECT_EQ(ProfileValues({"realms", "EX.COM", "kdc"}), std::vector<std::string>{});
}

class WinsKrb5Login : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::SyslogClear();
        sync_.Script("echo \"sync $*\" >> /tmp/order");
    }
    // kinit records the order of the runs and the configuration each saw ("/tmp/krb5.<n>"),
    // and writes the message on its error output on the first run, or on every run.
    static tarvtest::StandIn Kinit(bool everyRun, const std::string &message)
    {
        tarvtest::RemoveAll("/tmp/order");
        tarvtest::StandIn kinit = tarvtest::InstallStandIn(TARV_WIN_KINIT, "", 0, true);
        kinit.Script(std::string("echo \"kinit $*\" >> /tmp/order\nn=$(grep -c kinit /tmp/order)\n"
                                 "cp /etc/krb5.conf /tmp/krb5.$n\n") +
                     "if [ " + (everyRun ? "1" : "$n") + " = 1 ]; then printf '" + message + "' >&2; fi");
        return kinit;
    }
    tarvtest::StandIn sync_ = tarvtest::InstallStandIn(TARV_WIN_SYNC_DC_TIME);
};

TEST_F(WinsKrb5Login, RetriesWithoutDnsLookupOnlyWithAddresses)
{
    const tarvtest::StandIn kinit = Kinit(false, "KDC unreachable\\nmore\\n");
    Request r("EX.COM", "dc1");
    ASSERT_EQ(WINIDoKrb5Login(&r.join, 1), 0);
    const std::vector<tarvtest::StandInCall> calls = kinit.Calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto &c : calls) {
        EXPECT_EQ(c.argv, (std::vector<std::string>{TARV_WIN_KINIT, "alice@EX.COM"}));
        EXPECT_EQ(c.input, "s3cret\n");
    }
    EXPECT_NE(ReadFile("/tmp/krb5.1").find("dns_lookup_kdc = true"), std::string::npos);
    EXPECT_NE(ReadFile("/tmp/krb5.2").find("dns_lookup_kdc = false"), std::string::npos);
    EXPECT_EQ(ReadFile("/tmp/order"), "sync EX.COM\nkinit alice@EX.COM\nsync EX.COM\nkinit alice@EX.COM\n");

    // Without addresses one run decides, and its first error line is the state.
    Kinit(true, "KDC unreachable\\r\\nmore\\n");
    EXPECT_EQ(WINIDoKrb5Login(&r.join, 0), -1);
    EXPECT_EQ(ReadFile("/tmp/order"), "sync EX.COM\nkinit alice@EX.COM\n");
    EXPECT_NE(ReadFile(TARV_WIN_STATE_FILE).find("WINIDoKrb5Login=KDC unreachable\n"), std::string::npos);
    for (const std::string &line : tarvtest::SyslogMessages())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

// Any error output of kinit is a failure, its first line the state even when it is empty;
// an account or realm that a tool would take for an option runs neither tool.
TEST_F(WinsKrb5Login, AnyErrorOutputOrANameLikeAnOptionFails)
{
    const struct {
        const char *what;
        const char *user, *realm;
        const char *message;  // kinit's error output, as printf writes it
        int result;
        const char *order;  // the tools' runs, "" for none
        const char *state;  // recorded for WINIDoKrb5Login, nullptr for none
    } cases[] = {
        {"no error output", "alice", "EX.COM", "", 0, "sync EX.COM\nkinit alice@EX.COM\n", nullptr},
        {"a message after an empty line", "alice", "EX.COM", "\\nKDC unreachable\\n", -1,
         "sync EX.COM\nkinit alice@EX.COM\n", ""},
        {"an empty line alone", "alice", "EX.COM", "\\n", -1, "sync EX.COM\nkinit alice@EX.COM\n", ""},
        {"an account like an option", "-alice", "EX.COM", "", -1, "", "Error System."},
        {"a realm like an option", "alice", "-EX.COM", "", -1, "", "Error System."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(TARV_WIN_STATE_FILE);
        const tarvtest::StandIn kinit = Kinit(true, c.message);
        Request r(c.realm, "dc1");
        r.user = c.user;
        r.join.szUser = r.user.data();
        EXPECT_EQ(WINIDoKrb5Login(&r.join, 0), c.result);
        EXPECT_EQ(tarvtest::Exists("/tmp/order") ? ReadFile("/tmp/order") : "", c.order);
        if (c.state == nullptr)
            continue;
        const std::string state = "\n" + ReadFile(TARV_WIN_STATE_FILE);
        EXPECT_NE(state.find(std::string("\nWINIDoKrb5Login=") + c.state + "\n"), std::string::npos) << state;
    }
}

TEST_F(WinsKrb5Login, KinitThatCannotRunOrReadIsAFailure)
{
    Request r("EX.COM", "dc1");
    tarvtest::RemoveAll(TARV_WIN_KINIT);
    EXPECT_EQ(WINIDoKrb5Login(&r.join, 1), -1);
    EXPECT_NE(ReadFile(TARV_WIN_STATE_FILE).find("WINIDoKrb5Login=Error System.\n"), std::string::npos);
    EXPECT_FALSE(tarvtest::SyslogContains("kinit success"));

    tarvtest::RemoveAll(TARV_WIN_STATE_FILE);
    // It exits without reading its standard input: the caller goes on.
    tarvtest::InstallStandIn(TARV_WIN_KINIT).Script("echo bad >&2; exit 1");
    std::string longPassword(1 << 20, 'x');
    r.join.szPassword = longPassword.data();
    EXPECT_EQ(WINIDoKrb5Login(&r.join, 0), -1);
    EXPECT_NE(ReadFile(TARV_WIN_STATE_FILE).find("WINIDoKrb5Login=bad\n"), std::string::npos);
}

}  // namespace
