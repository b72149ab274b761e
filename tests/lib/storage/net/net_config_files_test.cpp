#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/net.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::RemoveAll;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

namespace {

const std::string kScripts = "/etc/sysconfig/network-scripts";

std::string Ifcfg(const std::string &device) { return kScripts + "/ifcfg-" + device; }

template <size_t N>
void Put(char (&field)[N], const char *text)
{
    const size_t n = std::min(strlen(text), N - 1);
    memcpy(field, text, n);
    field[n] = '\0';
}

TARV_NET_BRIDGE_CONF Bridge(int kind, const char *device, const char *name)
{
    TARV_NET_BRIDGE_CONF b;
    memset(&b, 0, sizeof(b));
    b.kind = kind;
    Put(b.device, device);
    Put(b.name, name);
    return b;
}

TARV_NET_IP_CONF Ip(int isStatic, int onBoot, const char *address, const char *netmask)
{
    TARV_NET_IP_CONF ip;
    memset(&ip, 0, sizeof(ip));
    ip.isStatic = isStatic;
    ip.onBoot = onBoot;
    Put(ip.address, address);
    Put(ip.netmask, netmask);
    return ip;
}

std::vector<std::string> SortedLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> DirEntries(const std::string &dir)
{
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                out.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every key the writer knows, and one it does not.
const char kOld[] =
    "# kept comment\n"
    "DEVICE=old\n"
    "TYPE=bridge\n"
    "PRIMARY=old0\n"
    "BRIDGE=oldbr\n"
    "LOCAL_LAN=no\n"
    "ONBOOT=yes\n"
    "IPADDR=10.1.1.1\n"
    "NETMASK=255.0.0.0\n"
    "BOOTPROTO=dhcp\n"
    "MTU=9000\n";

class NetFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveAll(kScripts);
        MakeDirs(kScripts);
        RemoveAll("/etc/dhcpd");
        tarvtest::SyslogClear();
    }
};

TEST_F(NetFiles, KindsWriteTheirKeysAndKeepTheRest)
{
    const TARV_NET_IP_CONF dhcpBoot = Ip(0, 1, "", "");
    const TARV_NET_IP_CONF staticNoBoot = Ip(1, 0, "192.168.1.5", "255.255.255.0");
    struct Case {
        TARV_NET_BRIDGE_CONF bridge;
        const TARV_NET_IP_CONF *ip;
        const char *after;
    } cases[] = {
        {Bridge(4, "eth1", "gbr"), nullptr,
         "# kept comment\nDEVICE=eth1\nBRIDGE=gbr\nONBOOT=yes\nIPADDR=10.1.1.1\nNETMASK=255.0.0.0\nBOOTPROTO=dhcp\n"
         "MTU=9000\n"},
        {Bridge(3, "lbr0", "eth0"), &dhcpBoot,
         "# kept comment\nDEVICE=lbr0\nTYPE=bridge\nPRIMARY=eth0\nLOCAL_LAN=yes\nONBOOT=yes\nBOOTPROTO=dhcp\n"
         "MTU=9000\n"},
        {Bridge(1, "eth0", ""), &staticNoBoot,
         "# kept comment\nDEVICE=eth0\nONBOOT=no\nIPADDR=192.168.1.5\nNETMASK=255.255.255.0\nBOOTPROTO=static\n"
         "MTU=9000\n"},
        {Bridge(2, "br0", "eth0"), nullptr,
         "# kept comment\nDEVICE=br0\nTYPE=bridge\nPRIMARY=eth0\nONBOOT=yes\nIPADDR=10.1.1.1\nNETMASK=255.0.0.0\n"
         "BOOTPROTO=dhcp\nMTU=9000\n"},
        {Bridge(1, "abcdefghijklmno", ""), nullptr,
         "# kept comment\nDEVICE=abcdefghijklmno\nONBOOT=yes\nIPADDR=10.1.1.1\nNETMASK=255.0.0.0\n"
         "BOOTPROTO=dhcp\nMTU=9000\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bridge.device);
        const std::string path = Ifcfg(c.bridge.device);
        WriteFile(path, kOld);
        ASSERT_EQ(TLIBNetSetBridgeConfig(c.ip, &c.bridge), 0);
        EXPECT_EQ(ReadFile(path), c.after);
        EXPECT_EQ(ReadFile(path + ".saved"), kOld);
    }
}

TEST_F(NetFiles, RefusalsLeaveTheFileAlone)
{
    const std::string path = Ifcfg("eth0");
    WriteFile(path, kOld);
    TARV_NET_BRIDGE_CONF kind5 = Bridge(5, "eth0", "");
    EXPECT_EQ(TLIBNetSetBridgeConfig(nullptr, &kind5), -1);
    EXPECT_TRUE(SyslogContains("Failed to set bridge config with wrong type."));

    TARV_NET_BRIDGE_CONF plain = Bridge(1, "eth0", "");
    TARV_NET_IP_CONF injected = Ip(1, 0, "10.0.0.1\nONBOOT=yes", "255.0.0.0");
    EXPECT_EQ(TLIBNetSetBridgeConfig(&injected, &plain), -1);
    TARV_NET_BRIDGE_CONF joined = Bridge(4, "eth0", "gbr\rX=1");
    EXPECT_EQ(TLIBNetSetBridgeConfig(nullptr, &joined), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(ReadFile(path), kOld);
    EXPECT_EQ(DirEntries(kScripts), (std::vector<std::string>{"ifcfg-eth0"}));

    for (const char *device : {"../x", "", ".", "..", "a b", "a\tb"}) {
        SCOPED_TRACE(device);
        TARV_NET_BRIDGE_CONF bad = Bridge(1, device, "");
        EXPECT_EQ(TLIBNetSetBridgeConfig(nullptr, &bad), -1);
        EXPECT_TRUE(SyslogContains("Wrong Parameter."));
    }
    TARV_NET_BRIDGE_CONF unterminated = Bridge(1, "eth0", "");
    memset(unterminated.device, 'a', sizeof(unterminated.device));
    EXPECT_EQ(TLIBNetSetBridgeConfig(nullptr, &unterminated), -1);
    EXPECT_EQ(TLIBNetSetBridgeConfig(nullptr, nullptr), -1);
    EXPECT_EQ(DirEntries(kScripts), (std::vector<std::string>{"ifcfg-eth0"}));
    EXPECT_EQ(DirEntries("/etc/sysconfig"), (std::vector<std::string>{"network-scripts"}));
}

TEST_F(NetFiles, GuestBridgeIsCreatedWithoutASavedCopy)
{
    TARV_NET_BRIDGE_CONF gbr = Bridge(3, "gbr", "gwlan");
    TARV_NET_IP_CONF ip = Ip(1, 0, "192.168.2.1", "255.255.255.0");
    ASSERT_EQ(TLIBNetSetBridgeConfig(&ip, &gbr), 0);
    EXPECT_EQ(SortedLines(ReadFile(Ifcfg("gbr"))),
              SortedLines("DEVICE=gbr\nTYPE=bridge\nPRIMARY=gwlan\nLOCAL_LAN=yes\nONBOOT=no\nIPADDR=192.168.2.1\n"
                          "NETMASK=255.255.255.0\nBOOTPROTO=static\n"));
    EXPECT_FALSE(Exists(Ifcfg("gbr") + ".saved"));
}

TARV_DHCP_SERVER_CONF Guest()
{
    TARV_DHCP_SERVER_CONF c;
    memset(&c, 0, sizeof(c));
    strcpy(c.ifName, "gbr");
    strcpy(c.tag, "gbr");
    strcpy(c.rangeStart, "192.168.2.2");
    strcpy(c.rangeEnd, "192.168.2.254");
    strcpy(c.netmask, "255.255.255.0");
    c.leaseTime = 86400;
    strcpy(c.router, "192.168.2.1");
    strcpy(c.dns1, "192.168.2.1");
    return c;
}

const char kInfo[] = "/etc/dhcpd/dhcpd-gbr-gbr.info";
const char kConf[] = "/etc/dhcpd/dhcpd-gbr-gbr.conf";
const char kHead[] =
    "interface=gbr\n"
    "dhcp-range=set:gbr,192.168.2.2,192.168.2.254,255.255.255.0,86400\n"
    "dhcp-option=tag:gbr,option:router,192.168.2.1\n";

TEST_F(NetFiles, DhcpServerFilesInTheirOrder)
{
    struct Case {
        const char *name;
        const char *search;
        const char *dns2;
        std::string conf;
    } cases[] = {
        {"one server", "", "", std::string(kHead) + "dhcp-option=tag:gbr,option:dns-server,192.168.2.1\n"},
        {"two servers", "", "8.8.8.8",
         std::string(kHead) + "dhcp-option=tag:gbr,option:dns-server,192.168.2.1,8.8.8.8\n"},
        {"domain search", "example.com", "",
         std::string(kHead) + "dhcp-option=tag:gbr,option:domain-search,example.com\n"
                              "dhcp-option=tag:gbr,option:dns-server,192.168.2.1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RemoveAll("/etc/dhcpd");  // made again by the writer
        TARV_DHCP_SERVER_CONF conf = Guest();
        strcpy(conf.domainSearch, c.search);
        strcpy(conf.dns2, c.dns2);
        ASSERT_EQ(TLIBNetSetDHCPServerConfigFiles(&conf, 1), 1);
        EXPECT_EQ(ReadFile(kInfo), "enable=\"yes\"\n");
        EXPECT_EQ(ReadFile(kConf), c.conf);
    }

    // Disabling touches only the state file.
    const std::string before = ReadFile(kConf);
    TARV_DHCP_SERVER_CONF conf = Guest();
    strcpy(conf.dns1, "10.9.9.9");
    ASSERT_EQ(TLIBNetSetDHCPServerConfigFiles(&conf, 0), 1);
    EXPECT_EQ(ReadFile(kInfo), "enable=\"no\"\n");
    EXPECT_EQ(ReadFile(kConf), before);
}

TEST_F(NetFiles, DhcpFailuresAndRefusals)
{
    // The configuration cannot replace a directory; the state line was already written.
    MakeDirs(std::string(kConf) + "/inner");
    TARV_DHCP_SERVER_CONF conf = Guest();
    EXPECT_EQ(TLIBNetSetDHCPServerConfigFiles(&conf, 1), 0);
    EXPECT_EQ(ReadFile(kInfo), "enable=\"yes\"\n");
    EXPECT_EQ(DirEntries("/etc/dhcpd"), (std::vector<std::string>{"dhcpd-gbr-gbr.conf", "dhcpd-gbr-gbr.info"}));
    EXPECT_TRUE(SyslogContains("Failed to open file [/etc/dhcpd/dhcpd-gbr-gbr.conf]."));
    EXPECT_TRUE(SyslogContains("Failed to set config file of dhcp server [gbr]."));

    EXPECT_EQ(TLIBNetSetDHCPServerConfigFiles(nullptr, 1), 0);
    EXPECT_TRUE(SyslogContains("Bad parameters."));

    RemoveAll("/etc/dhcpd");
    struct Bad {
        const char *name;
        void (*spoil)(TARV_DHCP_SERVER_CONF &);
    } bads[] = {
        {"dns with a new line", [](TARV_DHCP_SERVER_CONF &c) { strcpy(c.dns1, "1.1.1.1\ndhcp-option=x"); }},
        {"search with a new line", [](TARV_DHCP_SERVER_CONF &c) { strcpy(c.domainSearch, "a.com\nport=0"); }},
        {"router with a carriage return", [](TARV_DHCP_SERVER_CONF &c) { strcpy(c.router, "1.1.1.1\r"); }},
        {"tag with a slash", [](TARV_DHCP_SERVER_CONF &c) { strcpy(c.tag, "../../x"); }},
        {"interface with a slash", [](TARV_DHCP_SERVER_CONF &c) { strcpy(c.ifName, "a/b"); }},
        {"unterminated netmask", [](TARV_DHCP_SERVER_CONF &c) { memset(c.netmask, '1', sizeof(c.netmask)); }},
    };
    for (const Bad &b : bads) {
        SCOPED_TRACE(b.name);
        TARV_DHCP_SERVER_CONF c = Guest();
        b.spoil(c);
        EXPECT_EQ(TLIBNetSetDHCPServerConfigFiles(&c, 1), 0);
        EXPECT_FALSE(Exists("/etc/dhcpd"));
    }
}

}  // namespace
