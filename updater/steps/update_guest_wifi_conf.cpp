// Derives an address block for the guest bridge from lbr0's address and mask, then writes a DHCP
// server configuration and the bridge's own ifcfg file from it. The values pass as text through
// the library's checks, become 32-bit host-order numbers for the arithmetic, and go back to text
// for the configuration structures. The gateway computed once is used both for the DHCP clients
// and for the bridge, so the two files agree. Failures are logged, and the step returns 0 on every
// path.
#define TARV_SOURCE_NAME "updater_lib"

#include <sys/stat.h>
#include <syslog.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/file.h"
#include "tarv/net.h"
#include "updater/config_steps.h"

namespace {

constexpr char kScriptsLbr0[] = "/etc/sysconfig/network-scripts/ifcfg-lbr0";
constexpr char kIfcfgGbr[] = "/etc/sysconfig/network-scripts/ifcfg-gbr";
constexpr char kDhcpConf[] = "/etc/dhcpd/dhcpd-gbr-gbr.conf";
constexpr char kDhcpInfo[] = "/etc/dhcpd/dhcpd-gbr-gbr.info";

bool IsRegular(const char *path)
{
    struct stat st{};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// A failed read is only logged; the address checks in UpdateGuestWifiConf decide whether the step
// goes on.
void ReadLbr0Key(const char *key, char (&buf)[20])
{
    if (TLIBCFileGetKeyValue(kScriptsLbr0, key, buf, sizeof(buf), 0) <= 0)
        TARV_LOG(LOG_ERR, "Failed to get key %s from file %s.", key, kScriptsLbr0);
}

// The first part lands in the top byte, so adding to the result carries from one octet into the
// one before it.
uint32_t Join(const uint32_t (&parts)[4])
{
    return (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
}

void Format(uint32_t value, char (&buf)[20])
{
    snprintf(buf, sizeof(buf), "%d.%d.%d.%d", static_cast<int>(value >> 24), static_cast<int>((value >> 16) & 0xFF),
             static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF));
}

}  // namespace

// Models with a PCI Wi-Fi card get the guest network: the bridge "gbr" of the guest
// wireless interface, with its DHCP server, on the block of addresses after lbr0's.
int UpdateGuestWifiConf(void)
{
    char support[8] = {0};
    if (TLIBCFileGetKeyValue(TLIB_INFO_DEFAULTS_CONF, "support_pci_wifi", support, sizeof(support), 0) <= 0 ||
        strcmp(support, "yes") != 0)
        return 0;
    // Both files must exist to skip the step; with just one of them the work below runs again and
    // rewrites the DHCP side too.
    if (IsRegular(kDhcpConf) && IsRegular(kIfcfgGbr))
        return 0;

    char address[20] = {0};
    char mask[20] = {0};
    ReadLbr0Key("IPADDR", address);
    ReadLbr0Key("NETMASK", mask);

    uint32_t addressParts[4] = {0};
    uint32_t maskParts[4] = {0};
    if (TLIBNetIsIPAddr(address) != 1 || TLIBNetIsIPMask(mask) != 1 || TLIBNetSepIP(address, addressParts) != 4 ||
        TLIBNetSepIP(mask, maskParts) != 4) {
        TARV_LOG(LOG_ERR, "Failed to get dhcp config value of Guest Net");
        return 0;
    }

    const uint32_t m = Join(maskParts);
    const uint32_t hostBits = ~m;
    const uint32_t network = (Join(addressParts) + hostBits + 1) & m;
    char gateway[20] = {0};
    char rangeEnd[20] = {0};
    Format(network + 1, gateway);
    Format(network + hostBits - 1, rangeEnd);
    // The sums wrap: a block of fewer than four addresses has no range, and past the last
    // unicast block (or past 255.255.255.255) the guest network would be no host network.
    if (hostBits < 3 || TLIBNetIsIPAddr(gateway) != 1 || TLIBNetIsIPAddr(rangeEnd) != 1) {
        TARV_LOG(LOG_ERR, "Failed to get dhcp config value of Guest Net");
        return 0;
    }

    TARV_DHCP_SERVER_CONF dhcp;
    memset(&dhcp, 0, sizeof(dhcp));
    snprintf(dhcp.ifName, sizeof(dhcp.ifName), "%s", "gbr");
    snprintf(dhcp.tag, sizeof(dhcp.tag), "%s", "gbr");
    Format(network + 2, dhcp.rangeStart);
    snprintf(dhcp.rangeEnd, sizeof(dhcp.rangeEnd), "%s", rangeEnd);
    snprintf(dhcp.netmask, sizeof(dhcp.netmask), "%s", mask);
    dhcp.leaseTime = 86400;
    // Clients get the bridge's own address as both router and DNS server.
    snprintf(dhcp.router, sizeof(dhcp.router), "%s", gateway);
    snprintf(dhcp.dns1, sizeof(dhcp.dns1), "%s", gateway);

    // The server configuration needs a write with the server on; the stored on/off state
    // is then put back as it was.
    char enable[8] = {0};
    // Read before the writes below; a missing file or key counts as off.
    const bool enabled = TLIBCFileGetKeyValue(kDhcpInfo, "enable", enable, sizeof(enable), 0) > 0 &&
                         strcmp(enable, "yes") == 0;
    // The second write runs only if the first succeeded and the server was off. A failure here
    // does not stop the bridge setup.
    if (TLIBNetSetDHCPServerConfigFiles(&dhcp, 1) != 1 || (!enabled && TLIBNetSetDHCPServerConfigFiles(&dhcp, 0) != 1))
        TARV_LOG(LOG_ERR, "Failed to set dhcp config of Guest Net" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);

    // An existing bridge file, present without the DHCP one, gets just its address and mask
    // replaced.
    if (IsRegular(kIfcfgGbr)) {
        if (TLIBCFileSetKeyValue(kIfcfgGbr, "IPADDR", gateway, "%s=%s\n") < 0)
            TARV_LOG(LOG_ERR, "Failed to set key[%s] in [%s].", "IPADDR", kIfcfgGbr);
        if (TLIBCFileSetKeyValue(kIfcfgGbr, "NETMASK", mask, "%s=%s\n") < 0)
            TARV_LOG(LOG_ERR, "Failed to set key[%s] in [%s].", "NETMASK", kIfcfgGbr);
        return 0;
    }

    TARV_NET_IP_CONF ip;
    memset(&ip, 0, sizeof(ip));
    ip.isStatic = 1;
    ip.onBoot = 0;
    snprintf(ip.address, sizeof(ip.address), "%s", gateway);
    snprintf(ip.netmask, sizeof(ip.netmask), "%s", mask);
    TARV_NET_BRIDGE_CONF bridge;
    memset(&bridge, 0, sizeof(bridge));
    bridge.kind = TARV_NET_KIND_LAN_BRIDGE;
    snprintf(bridge.device, sizeof(bridge.device), "%s", "gbr");
    snprintf(bridge.name, sizeof(bridge.name), "%s", "gwlan");
    if (TLIBNetSetBridgeConfig(&ip, &bridge) < 0)
        TARV_LOG(LOG_ERR, "Failed to set ifcfg-gbr");
    return 0;
}
