// The network configuration-upgrade steps with the real address tests, DNS update, bridge
// and DHCP writers, the real /bin/hostname in the sandbox's own UTS namespace, and
// stand-ins for the logger's programs and the relay daemon's service script.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tarv/net.h"
#include "tarv_test.h"
#include "updater/config_steps.h"

namespace {

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::RemoveAll;
using tarvtest::SyslogClear;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

const char kInfo[] = "/etc/tarvinfo.conf";
const char kDefaults[] = "/etc.defaults/tarvinfo.conf";
// The two paths below are built from this one, so it has to stay above them: objects in one file
// are initialized in the order of their definitions.
const std::string kScripts = "/etc/sysconfig/network-scripts";
const std::string kLbr0 = kScripts + "/ifcfg-lbr0";
const std::string kGbr = kScripts + "/ifcfg-gbr";
const char kDhcpConf[] = "/etc/dhcpd/dhcpd-gbr-gbr.conf";
const char kDhcpInfo[] = "/etc/dhcpd/dhcpd-gbr-gbr.info";

// Lets two configuration files be compared without regard to the order of their lines. Repeated
// lines are kept, so a key written twice still fails the comparison.
std::vector<std::string> SortedLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The exact text of the guest network's DHCP configuration. The gateway address is announced both
// as router and as name server.
std::string DhcpConf(const std::string &start, const std::string &end, const std::string &mask,
                     const std::string &gateway)
{
    return "interface=gbr\n"
           "dhcp-range=set:gbr," + start + "," + end + "," + mask + ",86400\n"
           "dhcp-option=tag:gbr,option:router," + gateway + "\n"
           "dhcp-option=tag:gbr,option:dns-server," + gateway + "\n";
}

// The bridge file as it is made when there was none: switched off, with a static address. An
// existing file keeps its other keys instead.
std::string NewGbr(const std::string &address, const std::string &mask)
{
    return "DEVICE=gbr\nTYPE=bridge\nPRIMARY=gwlan\nLOCAL_LAN=yes\nONBOOT=no\nIPADDR=" + address + "\nNETMASK=" +
           mask + "\nBOOTPROTO=static\n";
}

// ---- UpdateGuestWifiConf

class GuestWifi : public ::testing::Test {
protected:
    // The loops below call this again for each case, because a DHCP configuration left by the case
    // before would make the step do nothing.
    void SetUp() override
    {
        RemoveAll(kScripts);
        MakeDirs(kScripts);
        RemoveAll("/etc/dhcpd");
        WriteFile(kDefaults, "support_pci_wifi=\"yes\"\n");
        SyslogClear();
    }
    static void Lbr0(const std::string &address, const std::string &mask)
    {
        WriteFile(kLbr0, "DEVICE=lbr0\nIPADDR=" + address + "\nNETMASK=" + mask + "\n");
    }
};

TEST_F(GuestWifi, GuestNetworkFollowsTheLocalBridge)
{
    struct Case {
        const char *address, *mask;
        const char *gateway, *start, *end;
    } cases[] = {
        {"192.168.1.1", "255.255.255.0", "192.168.2.1", "192.168.2.2", "192.168.2.254"},
        {"10.0.0.5", "255.255.252.0", "10.0.4.1", "10.0.4.2", "10.0.7.254"},
        {"172.16.5.9", "255.255.255.248", "172.16.5.17", "172.16.5.18", "172.16.5.22"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        SetUp();
        Lbr0(c.address, c.mask);
        EXPECT_EQ(UpdateGuestWifiConf(), 0);
        EXPECT_EQ(ReadFile(kDhcpConf), DhcpConf(c.start, c.end, c.mask, c.gateway));
        // A new guest server is stored as off until the user turns it on.
        EXPECT_EQ(ReadFile(kDhcpInfo), "enable=\"no\"\n");
        EXPECT_EQ(SortedLines(ReadFile(kGbr)), SortedLines(NewGbr(c.gateway, c.mask)));
    }
}

TEST_F(GuestWifi, NoFileWithoutAUsableGuestNetwork)
{
    struct Case {
        const char *name;
        const char *lbr0;  // nullptr: no lbr0 file
        const char *keyLog;
    } cases[] = {
        {"mask /31", "IPADDR=192.168.1.1\nNETMASK=255.255.255.254\n", nullptr},
        {"mask /32", "IPADDR=192.168.1.1\nNETMASK=255.255.255.255\n", nullptr},
        {"last unicast block", "IPADDR=223.255.255.1\nNETMASK=255.255.255.0\n", nullptr},
        {"block wraps to 0.0.0.0", "IPADDR=200.1.1.1\nNETMASK=128.0.0.0\n", nullptr},
        {"invalid mask", "IPADDR=192.168.1.1\nNETMASK=255.0.255.0\n", nullptr},
        {"no IPADDR", "NETMASK=255.255.255.0\n", "Failed to get key IPADDR from file /etc/sysconfig/network-scripts/ifcfg-lbr0."},
        {"no lbr0 file", nullptr, "Failed to get key NETMASK from file /etc/sysconfig/network-scripts/ifcfg-lbr0."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.lbr0 != nullptr)
            WriteFile(kLbr0, c.lbr0);
        EXPECT_EQ(UpdateGuestWifiConf(), 0);
        EXPECT_FALSE(Exists("/etc/dhcpd"));
        EXPECT_FALSE(Exists(kGbr));
        EXPECT_TRUE(SyslogContains("Failed to get dhcp config value of Guest Net"));
        if (c.keyLog != nullptr) {
            EXPECT_TRUE(SyslogContains(c.keyLog));
        }
    }
}

TEST_F(GuestWifi, ExistingBridgeKeepsItsOtherKeysAndTheStateStays)
{
    Lbr0("192.168.1.1", "255.255.255.0");
    const std::string gbr = "# guest\nDEVICE=gbr\nIPADDR=10.9.9.9\nNETMASK=255.0.0.0\nONBOOT=yes\nMTU=1400\n";
    WriteFile(kGbr, gbr);
    EXPECT_EQ(UpdateGuestWifiConf(), 0);
    // Compared byte by byte: both address keys change in place, while the comment, the order of
    // the lines, ONBOOT=yes and MTU stay.
    EXPECT_EQ(ReadFile(kGbr),
              "# guest\nDEVICE=gbr\nIPADDR=192.168.2.1\nNETMASK=255.255.255.0\nONBOOT=yes\nMTU=1400\n");
    EXPECT_EQ(ReadFile(kDhcpConf), DhcpConf("192.168.2.2", "192.168.2.254", "255.255.255.0", "192.168.2.1"));
    EXPECT_EQ(ReadFile(kDhcpInfo), "enable=\"no\"\n");

    // A server the user had on stays on; one stored off stays off, its configuration renewed.
    for (const char *state : {"yes", "no"}) {
        SCOPED_TRACE(state);
        // The missing configuration is what makes the step work again. The bridge and info files
        // are still there, and the next test shows that the step leaves everything alone when the
        // configuration exists too.
        unlink(kDhcpConf);
        WriteFile(kDhcpInfo, std::string("enable=\"") + state + "\"\n");
        EXPECT_EQ(UpdateGuestWifiConf(), 0);
        EXPECT_EQ(ReadFile(kDhcpInfo), std::string("enable=\"") + state + "\"\n");
        EXPECT_EQ(ReadFile(kDhcpConf), DhcpConf("192.168.2.2", "192.168.2.254", "255.255.255.0", "192.168.2.1"));
    }
}

TEST_F(GuestWifi, ASecondRunAndOtherModelsChangeNothing)
{
    Lbr0("192.168.1.1", "255.255.255.0");
    ASSERT_EQ(UpdateGuestWifiConf(), 0);
    // The user's own changes after the first run survive a repeated step.
    WriteFile(kDhcpInfo, "enable=\"yes\"\n");
    WriteFile(kGbr, "DEVICE=gbr\nIPADDR=192.168.77.1\n");
    Lbr0("10.0.0.1", "255.0.0.0");
    EXPECT_EQ(UpdateGuestWifiConf(), 0);
    EXPECT_EQ(ReadFile(kGbr), "DEVICE=gbr\nIPADDR=192.168.77.1\n");
    EXPECT_EQ(ReadFile(kDhcpInfo), "enable=\"yes\"\n");
    EXPECT_EQ(ReadFile(kDhcpConf), DhcpConf("192.168.2.2", "192.168.2.254", "255.255.255.0", "192.168.2.1"));

    // A missing key counts the same as "no".
    for (const char *defaults : {"", "support_pci_wifi=\"no\"\n"}) {
        SetUp();
        WriteFile(kDefaults, defaults);
        Lbr0("192.168.1.1", "255.255.255.0");
        EXPECT_EQ(UpdateGuestWifiConf(), 0);
        EXPECT_FALSE(Exists("/etc/dhcpd"));
        EXPECT_FALSE(Exists(kGbr));
    }
}

// ---- MigrateCheckPciWifiConf

const std::vector<std::string> kWifiFiles = {
    kScripts + "/ifcfg-wlan0",         kScripts + "/ifcfg-lbr0",     kScripts + "/ifcfg-br0",
    "/usr/tarv/etc/pci-wireless.info", "/etc/dhcpd/dhcpd-lbr0-lbr0.info", "/etc/dhcpd/dhcpd-lbr0-lbr0.conf",
    "/etc/hostapd/hostapd-wlan0.info", "/etc/hostapd/hostapd-wlan0.conf",
};
// Two BRIDGE lines, not next to each other: both have to go while the lines between and around
// them stay in order.
const char kEth0[] = "DEVICE=eth0\nBRIDGE=lbr0\nIPADDR=192.168.1.5\nBRIDGE=br0\nONBOOT=yes\n";

// Starts from an emptied scripts folder. ifcfg-eth0 is kept out of the list because the step edits
// it and does not delete it; the content of the listed files does not matter.
void WriteWifiFiles()
{
    RemoveAll(kScripts);
    for (const auto &path : kWifiFiles)
        WriteFile(path, "x=1\n");
    WriteFile(kScripts + "/ifcfg-eth0", kEth0);
}

TEST(MigrateCheckPciWifiConf, ModelsWithoutTheCardLoseTheWirelessFiles)
{
    for (const char *defaults : {"", "support_pci_wifi=\"no\"\n"}) {
        SCOPED_TRACE(defaults);
        WriteFile(kDefaults, defaults);
        WriteWifiFiles();
        // The guest network's configuration lies in the same folder as two of the deleted files
        // but is not the step's to remove.
        WriteFile("/etc/dhcpd/dhcpd-gbr-gbr.conf", "kept\n");
        EXPECT_EQ(MigrateCheckPciWifiConf(), 0);
        for (const auto &path : kWifiFiles)
            EXPECT_FALSE(Exists(path)) << path;
        EXPECT_EQ(ReadFile(kScripts + "/ifcfg-eth0"), "DEVICE=eth0\nIPADDR=192.168.1.5\nONBOOT=yes\n");
        EXPECT_EQ(ReadFile("/etc/dhcpd/dhcpd-gbr-gbr.conf"), "kept\n");
        // Nothing left to delete is no failure.
        EXPECT_EQ(MigrateCheckPciWifiConf(), 0);
    }
}

// The value is compared without regard to case, so "YES" protects the files as well.
TEST(MigrateCheckPciWifiConf, ModelsWithTheCardKeepEverything)
{
    for (const char *defaults : {"support_pci_wifi=\"yes\"\n", "support_pci_wifi=\"YES\"\n"}) {
        SCOPED_TRACE(defaults);
        WriteFile(kDefaults, defaults);
        WriteWifiFiles();
        EXPECT_EQ(MigrateCheckPciWifiConf(), 0);
        for (const auto &path : kWifiFiles)
            EXPECT_TRUE(Exists(path)) << path;
        EXPECT_EQ(ReadFile(kScripts + "/ifcfg-eth0"), kEth0);
    }
}

// ---- UpdateDomainDns

class DomainDns : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeDirs("/tmp/lock");
        MakeDirs("/etc/ppp");
        MakeDirs("/etc/dhcpc");
        RemoveAll("/etc/resolv.conf");  // the host's may be a link
        WriteFile("/etc/resolv.conf", "nameserver\t192.168.0.1\n");
        relay_ = std::make_unique<tarvtest::StandIn>(tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S13tarvrelayd.sh"));
        ddns_ = std::make_unique<tarvtest::StandIn>(tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S09DDNS.sh"));
        ps_ = std::make_unique<tarvtest::StandIn>(tarvtest::InstallStandIn("/bin/ps", ""));
    }
    std::unique_ptr<tarvtest::StandIn> relay_, ddns_, ps_;
};

TEST_F(DomainDns, KeyBecomesTheServerAndGoes)
{
    // The old key has to end up as the name server in resolv.conf, with dns_mode turned from auto
    // to static. The hostname line is there to show that unrelated keys survive.
    WriteFile(kInfo, "dns_mode=\"auto\"\ndomain_dns=\"10.0.0.53\"\nhostname=\"nas\"\n");
    EXPECT_EQ(UpdateDomainDns(), 0);
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), "nameserver\t10.0.0.53\n");
    const std::string info = ReadFile(kInfo);
    EXPECT_EQ(info.find("domain_dns"), std::string::npos) << info;
    EXPECT_NE(info.find("hostname=\"nas\""), std::string::npos) << info;
    EXPECT_NE(info.find("dns_mode=\"static\""), std::string::npos) << info;

    // Repeated, the step finds no key and leaves the settings alone.
    EXPECT_EQ(UpdateDomainDns(), 0);
    EXPECT_EQ(ReadFile(kInfo), info);
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), "nameserver\t10.0.0.53\n");
}

// An address of three parts is refused: dns_mode and resolv.conf stay as they were and the step
// returns -1. The key is removed all the same, so a later run finds nothing to apply.
TEST_F(DomainDns, InvalidServerFailsAndTheKeyStillGoes)
{
    WriteFile(kInfo, "dns_mode=\"auto\"\ndomain_dns=\"1.2.3\"\n");
    EXPECT_EQ(UpdateDomainDns(), -1);
    EXPECT_EQ(ReadFile(kInfo), "dns_mode=\"auto\"\n");
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), "nameserver\t192.168.0.1\n");
}

// ---- UpdateHostnameConf

std::string HostName()
{
    // The buffer is zeroed and one byte is held back, because gethostname need not terminate a
    // name that it cuts.
    char name[256] = {0};
    gethostname(name, sizeof(name) - 1);
    return name;
}

class Hostname : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeDirs("/etc/sysconfig");
        RemoveAll("/etc/hostname");
        RemoveAll("/sbin/initctl");
        RemoveAll("/usr/sbin/syslog-ng");
        // Sets a known name so that a test can tell an unchanged host name from a new one. The
        // count is the length without the terminating zero.
        sethostname("before", 6);
        SyslogClear();
    }
};

// Three runs in a row, each building on the one before: no logger installed, logger installed,
// logger present but not executable.
TEST_F(Hostname, NameReachesTheFileAndTheSystem)
{
    WriteFile("/etc/sysconfig/network", "NETWORKING=yes\nHOSTNAME=nas1\n");
    auto initctl = tarvtest::InstallStandIn("/sbin/initctl");
    EXPECT_EQ(UpdateHostnameConf(), 0);
    EXPECT_EQ(ReadFile("/etc/hostname"), "nas1\n");
    struct stat st{};
    ASSERT_EQ(stat("/etc/hostname", &st), 0);
    // A file that the step creates is readable by everyone; the second run below starts from 0600
    // and must keep it.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(HostName(), "nas1");
    // Without the logger's program there is nothing to reload.
    EXPECT_TRUE(initctl.Calls().empty());

    // An existing file is replaced whole, its mode kept; the logger is told with both present.
    WriteFile("/etc/hostname", "a-much-longer-old-name\n", 0600);
    auto syslogNg = tarvtest::InstallStandIn("/usr/sbin/syslog-ng");
    WriteFile("/etc/sysconfig/network", "HOSTNAME=\"nas2\"\n");
    EXPECT_EQ(UpdateHostnameConf(), 0);
    EXPECT_EQ(ReadFile("/etc/hostname"), "nas2\n");
    ASSERT_EQ(stat("/etc/hostname", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(HostName(), "nas2");
    EXPECT_EQ(initctl.CommandLines(), std::vector<std::string>{"reload syslog-ng"});
    // The logger's program is looked for, not started.
    EXPECT_TRUE(syslogNg.Calls().empty());

    // A logger program that cannot be run is not reloaded.
    chmod("/usr/sbin/syslog-ng", 0644);
    EXPECT_EQ(UpdateHostnameConf(), 0);
    // Still the one call from the second run.
    EXPECT_EQ(initctl.Calls().size(), 1u);
}

// An empty value counts as a missing one. A name that begins with a dash would be read by
// /bin/hostname as an option, and -F takes the name from a file, so it is refused before the
// program is run. In each case neither the file nor the system's name changes.
TEST_F(Hostname, MissingOrOptionLikeNamesChangeNothing)
{
    struct Case {
        const char *name;
        const char *network;  // nullptr: no file
        // The first three texts stop at the opening bracket, so what the message adds after it is
        // not pinned down.
        const char *log;
    } cases[] = {
        {"no HOSTNAME", "NETWORKING=yes\n", "failed to get HOSTNAME from /etc/sysconfig/network["},
        {"no file", nullptr, "failed to get HOSTNAME from /etc/sysconfig/network["},
        {"empty HOSTNAME", "HOSTNAME=\n", "failed to get HOSTNAME from /etc/sysconfig/network["},
        {"an option", "HOSTNAME=-F/etc/shadow\n", "refused HOSTNAME -F/etc/shadow"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.network == nullptr)
            RemoveAll("/etc/sysconfig/network");
        else
            WriteFile("/etc/sysconfig/network", c.network);
        EXPECT_EQ(UpdateHostnameConf(), -1);
        EXPECT_FALSE(Exists("/etc/hostname"));
        EXPECT_EQ(HostName(), "before");
        EXPECT_TRUE(SyslogContains(c.log));
    }
}

// Linux allows 64 characters and this name has 100. The failure of the program has to come back as
// the step's own failure, with the command in the log.
TEST_F(Hostname, NameTheSystemRefusesIsAFailure)
{
    // Longer than a host name may be: /bin/hostname runs and fails.
    WriteFile("/etc/sysconfig/network", "HOSTNAME=" + std::string(100, 'n') + "\n");
    EXPECT_EQ(UpdateHostnameConf(), -1);
    EXPECT_EQ(HostName(), "before");
    EXPECT_TRUE(SyslogContains("failed to exec /bin/hostname " + std::string(100, 'n') + "[0x2A00"));
}

// ---- Through the program

tarvtest::RunResult RunUpdater(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {UPDATER_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    tarvtest::RunOptions opts;
#ifdef TARV_SANITIZED
    // The preloaded shim comes before the sanitizer's runtime in the load order, and without this
    // option the runtime would refuse to start the program.
    opts.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
    // Steps of the same phase set the clock: the shim records instead.
    opts.env.push_back(tarvtest::PreloadEntry(std::string(TARV_SHIM_DIR) + "/libshim_settimeofday_record.so"));
    return tarvtest::Run(argv, opts);
}

// Runs two phases of one upgrade and looks at their effects on files and the host name; the
// program's own exit status is not checked.
TEST_F(Hostname, ConfigurationUpgradeRunsTheNetworkSteps)
{
    WriteFile("/tmp/VERSION", "buildnumber=\"2000\"\n");
    // Empty defaults mean a model without the wireless card, so the first phase has to delete the
    // files written next.
    WriteFile(kDefaults, "");
    WriteWifiFiles();
    WriteFile("/etc/sysconfig/network", "HOSTNAME=nas9\n");
    RunUpdater({"-c", "before_network_start", "-p", "/tmp/VERSION"});
    for (const auto &path : kWifiFiles)
        EXPECT_FALSE(Exists(path)) << path;
    EXPECT_EQ(ReadFile("/etc/hostname"), "nas9\n");
    EXPECT_EQ(HostName(), "nas9");

    // The other two wait for the services' phase.
    MakeDirs("/tmp/lock");
    MakeDirs("/etc/ppp");
    MakeDirs("/etc/dhcpc");
    RemoveAll("/etc/resolv.conf");
    WriteFile("/etc/resolv.conf", "nameserver\t192.168.0.1\n");
    auto relay = tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S13tarvrelayd.sh");
    auto ddns = tarvtest::InstallStandIn("/usr/tarv/etc/rc.d/S09DDNS.sh");
    // The guest network needs a model with the card, so the defaults change between the phases.
    WriteFile(kDefaults, "support_pci_wifi=\"yes\"\n");
    WriteFile(kInfo, "dns_mode=\"auto\"\ndomain_dns=\"10.0.0.53\"\n");
    // A configuration already there would make the guest step skip its work.
    RemoveAll("/etc/dhcpd");
    // The first phase deleted this file, and the guest network is worked out from it. The guest
    // bridge's file does not exist either, which is why the form for a new one is expected below.
    WriteFile(kLbr0, "IPADDR=192.168.1.1\nNETMASK=255.255.255.0\n");
    RunUpdater({"-c", "before_service_start", "-p", "/tmp/VERSION"});
    EXPECT_EQ(ReadFile("/etc/resolv.conf"), "nameserver\t10.0.0.53\n");
    EXPECT_EQ(ReadFile(kInfo).find("domain_dns"), std::string::npos);
    EXPECT_EQ(ReadFile(kDhcpConf), DhcpConf("192.168.2.2", "192.168.2.254", "255.255.255.0", "192.168.2.1"));
    EXPECT_EQ(SortedLines(ReadFile(kGbr)), SortedLines(NewGbr("192.168.2.1", "255.255.255.0")));
    // The log was last cleared in SetUp, so these two checks cover both phases.
    EXPECT_FALSE(SyslogContains("UpdateGuestWifiConf is not available"));
    EXPECT_FALSE(SyslogContains("UpdateDomainDns is not available"));
}

}  // namespace
