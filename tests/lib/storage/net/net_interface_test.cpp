// Network interfaces and their counters, on interfaces of the test's own network namespace.
#include <gtest/gtest.h>
#include <linux/if_vlan.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/ha.h"
#include "tarv/net.h"
#include "tarv/platform.h"
#include "tarv_test.h"

namespace {

// The commands are chained with &&, so the first that fails ends the chain and gives the status
// checked here.
void Sh(const std::string &command)
{
    const tarvtest::RunResult r = tarvtest::Run({"/bin/sh", "-c", command});
    ASSERT_EQ(r.status, 0) << command << ": " << r.err;
}

// Returns the names in sorted order, so the tests do not depend on the order of the listing. max
// must not exceed the 32 entries of the array. A result of -1 skips the loop and looks like an
// empty list.
std::vector<std::string> Names(int kind, int max = 32)
{
    TARV_NET_IF_INFO list[32];
    memset(list, 0, sizeof(list));
    const int n = TLIBNetGetInterfaceInfo(list, max, kind);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.emplace_back(list[i].name);
    std::sort(names.begin(), names.end());
    return names;
}

using V = std::vector<std::string>;

// Answers of the platform layer for what this kernel cannot make: VLAN interfaces and bond
// masters and slaves. Everything else is the real kernel's.
struct Fakes {
    // The interface shown as a VLAN, the device it sits on, and the interfaces whose flags gain
    // IFF_MASTER and IFF_SLAVE.
    std::string vlan, vlanParent, master, slave;
};
Fakes gFakes;

// Stands in the platform table as a plain function, which is why its answers come from the global
// gFakes. VLAN requests are answered here entirely; others go to the real call, and only a
// successful flags request is altered afterwards.
int FakeIfIoctl(int fd, unsigned long request, void *arg)
{
    const TARV_PLATFORM *real = TARVPlatformDefaultGet();
    if (request == SIOCGIFVLAN) {
        auto *args = static_cast<struct vlan_ioctl_args *>(arg);
        // Just the one interface named in gFakes has a parent; a different name or command gets
        // EINVAL.
        if (args->cmd == GET_VLAN_REALDEV_NAME_CMD && gFakes.vlan == args->device1) {
            snprintf(args->u.device2, sizeof(args->u.device2), "%s", gFakes.vlanParent.c_str());
            return 0;
        }
        errno = EINVAL;
        return -1;
    }
    const int ret = real->netIfIoctl(fd, request, arg);
    if (ret == 0 && request == SIOCGIFFLAGS) {
        auto *ifr = static_cast<struct ifreq *>(arg);
        // The bits are added to the kernel's own flags, so up or down remains the interface's true
        // state.
        if (gFakes.master == ifr->ifr_name)
            ifr->ifr_flags |= IFF_MASTER;
        if (gFakes.slave == ifr->ifr_name)
            ifr->ifr_flags |= IFF_SLAVE;
    }
    return ret;
}

class InterfacesNetNs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // gFakes outlives a test, so names left by an earlier one would otherwise change the flags
        // and VLAN answers of this one.
        gFakes = {};
        // The table starts as a copy of the default one, so all entries but netIfIoctl keep their
        // usual functions.
        TARV_PLATFORM table = *TARVPlatformDefaultGet();
        table.netIfIoctl = FakeIfIoctl;
        TARVPlatformSet(&table);
        tarvtest::SyslogClear();
    }
    // Runs after a failed assertion too, so the faked table does not outlast its test.
    void TearDown() override { TARVPlatformSet(nullptr); }

    // The VLAN module shows as loaded.
    static void VlanModuleLoaded()
    {
        // The empty tmpfs covers the kernel's own tree, in which no folder can be made by hand.
        // Mounting needs the matching privilege.
        ASSERT_EQ(mount("tmpfs", "/sys/module", "tmpfs", 0, nullptr), 0) << strerror(errno);
        tarvtest::MakeDirs("/sys/module/8021q");
    }

    // eth0 (up, 10.1.2.3/24), eth1 (down), gbr0 (up) and eth0.10, a VLAN on eth0.
    static void VlanExample()
    {
        // eth0.10 is really one end of a veth pair; gFakes turns it into a VLAN on eth0. The peers
        // eth1 and v10peer stay down, which keeps them out of the listings.
        Sh("ip link add eth0 type veth peer name eth1 && ip addr add 10.1.2.3/24 dev eth0 && ip link set eth0 up && "
           "ip link add gbr0 type bridge && ip link set gbr0 up && "
           "ip link add eth0.10 type veth peer name v10peer && ip link set eth0.10 up");
        gFakes.vlan = "eth0.10";
        gFakes.vlanParent = "eth0";
        VlanModuleLoaded();
    }
};

TEST_F(InterfacesNetNs, KindsOverTheVlanExample)
{
    VlanExample();
    // Kind 2 lists the VLAN in place of the device it sits on, kind 1 the device without its VLAN,
    // and kind 3 both. gbr0 is up but appears in none of them.
    EXPECT_EQ(Names(2), V{"eth0.10"});
    EXPECT_EQ(Names(1), V{"eth0"});
    EXPECT_EQ(Names(3), (V{"eth0", "eth0.10"}));
    EXPECT_EQ(Names(7), (V{"eth0", "eth0.10"}));
    // Without a list the call only counts, and for kind 2 it counts 2 although the filled list
    // holds one name. The number of valid records is therefore the result of the filling call.
    EXPECT_EQ(TLIBNetGetInterfaceInfo(nullptr, 32, 2), 2);
    // The parents of one call are never carried into the next.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(Names(2), V{"eth0.10"}) << "call " << i;
    // One place yields one record and no error, and no room at all yields 0; a negative size is
    // refused with -1.
    EXPECT_EQ(Names(3, 1), V{"eth0"});
    EXPECT_EQ(TLIBNetGetInterfaceInfo(nullptr, 0, 3), 0);

    // Neither 0 nor 4 has bit 1 or 2 set. The error code is cleared before each call, so the one
    // read afterwards comes from that call.
    for (int kind : {0, 4}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBNetGetInterfaceInfo(nullptr, 32, kind), -1) << kind;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER) << kind;
    }
    EXPECT_EQ(TLIBNetGetInterfaceInfo(nullptr, -1, 3), -1);

    // The same kinds asked about a single name: eth0 carries a VLAN and so fails kind 2, and eth1
    // fails even kind 3 because it is down.
    EXPECT_EQ(TLIBNetIsDevTypeMatch("eth0", 1), 1);
    EXPECT_EQ(TLIBNetIsDevTypeMatch("eth0", 2), 0);
    EXPECT_EQ(TLIBNetIsDevTypeMatch("eth1", 3), 0);
}

TEST_F(InterfacesNetNs, RecordOfAnInterface)
{
    VlanExample();
    TARV_NET_IF_INFO list[32];
    memset(list, 0, sizeof(list));
    const int n = TLIBNetGetInterfaceInfo(list, 32, 1);
    ASSERT_EQ(n, 1);
    const TARV_NET_IF_INFO &eth0 = list[0];
    EXPECT_STREQ(eth0.name, "eth0");
    EXPECT_STREQ(eth0.address, "10.1.2.3");
    EXPECT_STREQ(eth0.netmask, "255.255.255.0");
    char mac[18];
    // The raw bytes become the text form of sysfs, whose file ends in a newline. 18 characters
    // hold six pairs, five colons and the terminator.
    snprintf(mac, sizeof(mac), "%02x:%02x:%02x:%02x:%02x:%02x", eth0.mac[0], eth0.mac[1], eth0.mac[2], eth0.mac[3],
             eth0.mac[4], eth0.mac[5]);
    EXPECT_EQ(std::string(mac) + "\n", tarvtest::ReadFile("/sys/class/net/eth0/address"));
    EXPECT_TRUE(eth0.flags & IFF_UP);
    // Its peer is down: no carrier.
    EXPECT_EQ(eth0.link, 0);
}

TEST_F(InterfacesNetNs, ConfiguredAddressOfAListedInterface)
{
    Sh("ip link add eth0 type veth peer name eth1 && ip link set eth0 up");
    // The configured address of a listed interface.
    tarvtest::WriteFile("/etc/sysconfig/network-scripts/ifcfg-eth0", "BOOTPROTO=static\nIPADDR=10.1.2.3\n");
    char ip[20] = "x";
    EXPECT_EQ(TARVILnxGetIP("eth0", ip, sizeof(ip)), 1);
    EXPECT_STREQ(ip, "10.1.2.3");
    // Under dhcp the IPADDR of the ifcfg file is ignored, and the one in the dhcpcd file, ending
    // in 77, is returned.
    tarvtest::WriteFile("/etc/sysconfig/network-scripts/ifcfg-eth0", "BOOTPROTO=dhcp\nIPADDR=10.1.2.3\n");
    tarvtest::WriteFile("/etc/dhcpc/dhcpcd-eth0.info", "IPADDR=10.1.2.77\n");
    EXPECT_EQ(TARVILnxGetIP("eth0", ip, sizeof(ip)), 1);
    EXPECT_STREQ(ip, "10.1.2.77");
    // With no address in the dhcpcd file the call fails and empties the buffer; it does not fall
    // back to the ifcfg address.
    tarvtest::WriteFile("/etc/dhcpc/dhcpcd-eth0.info", "\n");
    EXPECT_EQ(TARVILnxGetIP("eth0", ip, sizeof(ip)), -1);
    EXPECT_STREQ(ip, "");
    memset(ip, 'x', sizeof(ip));
    EXPECT_EQ(TARVILnxGetIP("eth1", ip, sizeof(ip)), 0);
    // eth1 is down and so not listed: the result is 0, not an error. The comparison covers all 20
    // bytes, so the whole buffer has to be cleared and not just its first byte.
    EXPECT_EQ(std::string(ip, sizeof(ip)), std::string(sizeof(ip), '\0'));
    EXPECT_EQ(TARVILnxGetIP("", ip, sizeof(ip)), -1);
    EXPECT_EQ(TARVILnxGetIP("eth0", nullptr, 4), -1);
}

TEST_F(InterfacesNetNs, BridgePortsTapsAndBonds)
{
    tarvtest::MakeDirs("/dev/net");
    // Character device 10, 200 is the Linux TUN/TAP node that "ip tuntap" opens; one that exists
    // already is fine.
    ASSERT_TRUE(mknod("/dev/net/tun", S_IFCHR | 0666, makedev(10, 200)) == 0 || errno == EEXIST) << strerror(errno);
    Sh("ip link add br0 type bridge && ip link set br0 up && "
       "ip link add vport type veth peer name vpeer && ip link set vport master br0 && ip link set vport up && "
       "ip tuntap add tap0 mode tap && ip link set tap0 up && "
       "ip link add bond0 type veth peer name eth2 && ip link set bond0 up && ip link set eth2 up");
    gFakes.master = "bond0";
    gFakes.slave = "eth2";

    EXPECT_EQ(TLIBNetIsBridgePort("vport"), 1);
    EXPECT_EQ(TLIBNetIsBridgePort("br0"), 0);
    // vport is up but missing, being a port of br0. Kind 1 leaves out the bond master and kind 2
    // the bond slave, while kind 3 keeps both.
    EXPECT_EQ(Names(3), (V{"bond0", "br0", "eth2", "tap0"}));
    EXPECT_EQ(Names(1), (V{"br0", "eth2", "tap0"}));
    EXPECT_EQ(Names(2), (V{"bond0", "br0", "tap0"}));

    TARV_NET_IF_INFO list[32];
    for (TARV_NET_IF_INFO &r : list) {
        memset(&r, 0, sizeof(r));
        // tap0 has no IPv4 address. The text planted here must survive in its record, which shows
        // that the call leaves the field alone and that callers have to clear it themselves.
        snprintf(r.address, sizeof(r.address), "caller's");
    }
    const int n = TLIBNetGetInterfaceInfo(list, 32, 3);
    ASSERT_EQ(n, 4);
    for (int i = 0; i < n; ++i) {
        if (std::string(list[i].name) == "tap0") {
            EXPECT_STREQ(list[i].address, "caller's");
        }
    }

    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBNetIsDevTypeMatch("bond0", 1), 0);
    // A master asked about as kind 1 is told apart from a plain mismatch by this error code.
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_LAYER_IMPL);
    EXPECT_EQ(TLIBNetIsDevTypeMatch("bond0", 2), 1);
    EXPECT_EQ(TLIBNetIsDevTypeMatch(nullptr, 2), 0);
}

TEST_F(InterfacesNetNs, HeartbeatInterfaceWhileHighAvailabilityRuns)
{
    Sh("ip link add eth0 type veth peer name eth1 && ip link set eth0 up && ip link set eth1 up");
    tarvtest::MakeDirs("/usr/tarv/tarvha/lib");
    tarvtest::WriteFile(TARV_HA_LIB_PATH, tarvtest::ReadFile(std::string(TARV_SHIM_DIR) + "/libshim_ha_standin.so"),
                        0755);
    tarvtest::WriteFile(TARV_HA_RUNNING_MARK, "");
    setenv("HA_STANDIN_HEARTBEAT", "eth1", 1);
    // The heartbeat interface eth1 is left out of kind 2; adding bit 4, as in 6, brings it back.
    EXPECT_EQ(Names(2), V{"eth0"});
    EXPECT_EQ(Names(6), (V{"eth0", "eth1"}));

    setenv("HA_STANDIN_HEARTBEAT_RET", "-1", 1);
    // If the heartbeat query fails, nothing is left out and the failure is logged.
    EXPECT_EQ(Names(2), (V{"eth0", "eth1"}));
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get heartbeat interface."));
    unsetenv("HA_STANDIN_HEARTBEAT_RET");

    tarvtest::RemoveAll(TARV_HA_RUNNING_MARK);
    // Without the mark the heartbeat setting has no effect, though the variable still names eth1.
    EXPECT_EQ(Names(2), (V{"eth0", "eth1"}));
    unsetenv("HA_STANDIN_HEARTBEAT");
}

TEST(CountersNetNs, LoopbackCountsInTheirColumns)
{
    Sh("ip link set lo up");
    auto lo = [] {
        TARV_NET_STAT stats[32];
        const int n = TLIBNetStatGetAll(stats, 32);
        for (int i = 0; i < n; ++i)
            if (std::string(stats[i].name) == "lo")
                return stats[i];
        // ASSERT cannot be used in a lambda that returns a value, so the failure is recorded and a
        // zeroed record returned.
        ADD_FAILURE() << "no lo";
        return TARV_NET_STAT{};
    };
    // The counters have been running since the interface came up, so only the differences between
    // two readings are compared.
    const TARV_NET_STAT before = lo();
    int rx = socket(AF_INET, SOCK_DGRAM, 0);
    int tx = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(rx, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    socklen_t len = sizeof(addr);
    // The bind left the port to the kernel; addr now receives it and serves as the destination
    // below.
    ASSERT_EQ(getsockname(rx, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    const char payload[200] = {};
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(sendto(tx, payload, sizeof(payload), 0, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 200);
    close(rx);
    close(tx);
    const TARV_NET_STAT after = lo();
    EXPECT_EQ(after.valid, 1);
    // On loopback each datagram is counted once as sent and once as received, even though rx is
    // never read. The bytes are at least 7 * 200 = 1400, since headers are added. Packet and byte
    // counts differ this much, so a mixed-up column would show.
    EXPECT_EQ(after.rxPackets - before.rxPackets, 7);
    EXPECT_EQ(after.txPackets - before.txPackets, 7);
    EXPECT_GE(after.rxBytes - before.rxBytes, 7 * 200);
    EXPECT_GE(after.txBytes - before.txBytes, 7 * 200);
}

TEST(CountersNetNs, MonitorInterfacesSkippedAndTheFirstLinesSorted)
{
    Sh("ip link add zz0 type veth peer name mon.wlan0 && ip link add aa0 type veth peer name bb0");
    TARV_NET_STAT stats[32];
    const int n = TLIBNetStatGetAll(stats, 32);
    ASSERT_GT(n, 0);
    V all;
    for (int i = 0; i < n; ++i)
        all.emplace_back(stats[i].name);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_EQ(std::count(all.begin(), all.end(), "mon.wlan0"), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), "zz0"), 1);

    // The first two interface lines of the kernel's file, in name order.
    std::istringstream dev(tarvtest::ReadFile("/proc/net/dev"));
    std::string line;
    V firstTwo;
    // The first two lines of /proc/net/dev are headings. Blanks before a name are padding, and
    // monitor interfaces do not use up one of the two places.
    for (int i = 0; std::getline(dev, line) && firstTwo.size() < 2; ++i) {
        if (i < 2)
            continue;
        std::string name = line.substr(0, line.find(':'));
        name.erase(0, name.find_first_not_of(" \t"));
        if (name.find("mon.") == std::string::npos)
            firstTwo.push_back(name);
    }
    std::sort(firstTwo.begin(), firstTwo.end());
    TARV_NET_STAT two[2];
    // The limit is applied in file order and the sorting comes after, so the two records are not
    // necessarily the first two names of the full sorted list.
    ASSERT_EQ(TLIBNetStatGetAll(two, 2), 2);
    EXPECT_EQ((V{two[0].name, two[1].name}), firstTwo);

    EXPECT_EQ(TLIBNetStatGetAll(nullptr, 2), -1);
    EXPECT_EQ(TLIBNetStatGetAll(two, 0), -1);
    EXPECT_EQ(TLIBNetStatInit(0), nullptr);
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (0 != nItem)=[0]"));
    TARV_NET_STAT *three = TLIBNetStatInit(3);
    ASSERT_NE(three, nullptr);
    // New records are already marked valid, with their counters at zero.
    EXPECT_EQ(three[2].valid, 1);
    EXPECT_EQ(three[2].rxBytes, 0);
    TLIBNetStatFree(three);
    TLIBNetStatFree(nullptr);
}

TEST(AddressTextNetNs, BytesInMemoryOrder)
{
    const unsigned char bytes[4] = {192, 168, 1, 254};
    uint32_t addr;
    // Copying the bytes keeps them in memory order whatever the machine. On a little-endian one
    // the integer is 0xFE01A8C0, and the text still has to begin with 192.
    memcpy(&addr, bytes, sizeof(addr));
    EXPECT_STREQ(NetIPv4AddrToStr(addr), "192.168.1.254");
}

}  // namespace
