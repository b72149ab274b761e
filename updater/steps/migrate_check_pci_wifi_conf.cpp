// Removes leftover wireless settings unless the factory defaults give "support_pci_wifi" as "yes",
// in any letter case. The interface files of wlan0, lbr0 and br0 go first, then the BRIDGE key of
// eth0, then the DHCP and hostapd files. The step returns 0 whatever the removals did.
#define TARV_SOURCE_NAME "updater_lib"

#include <strings.h>

#include <cstdio>
#include <initializer_list>

#include "tarv/conf.h"
#include "tarv/file.h"
#include "tarv/net.h"
#include "updater/config_steps.h"

namespace {

// A path that does not fit is skipped, since a cut one could name another file. A format with a
// single %s ignores second.
void UnlinkFormatted(const char *format, const char *first, const char *second = nullptr)
{
    char path[1024];
    const int n = snprintf(path, sizeof(path), format, first, second);
    if (n > 0 && n < static_cast<int>(sizeof(path)))
        (void)TLIBCFileUnlink(path);
}

}  // namespace

// Models without a PCI Wi-Fi card lose the wireless, bridge and access-point settings an
// image for another model may have carried. Every removal is best effort.
int MigrateCheckPciWifiConf(void)
{
    char value[8] = {0};
    // An absent or unreadable key counts as no card, so the removals run.
    if (TLIBCFileGetKeyValue(TLIB_INFO_DEFAULTS_CONF, "support_pci_wifi", value, sizeof(value), 0) > 0 &&
        strcasecmp(value, "yes") == 0)
        return 0;

    for (const char *device : {"wlan0", "lbr0", "br0"})
        UnlinkFormatted(TARV_NET_IFCFG_FORMAT, device);

    char eth0[1024];
    const int n = snprintf(eth0, sizeof(eth0), TARV_NET_IFCFG_FORMAT, "eth0");
    if (n > 0 && n < static_cast<int>(sizeof(eth0)))
        (void)TLIBCFileRemoveKey(eth0, "BRIDGE");

    (void)TLIBCFileUnlink("/usr/tarv/etc/pci-wireless.info");
    UnlinkFormatted("/etc/dhcpd/dhcpd-%s-%s.info", "lbr0", "lbr0");
    UnlinkFormatted("/etc/dhcpd/dhcpd-%s-%s.conf", "lbr0", "lbr0");
    UnlinkFormatted("/etc/hostapd/hostapd-%s.info", "wlan0");
    UnlinkFormatted("/etc/hostapd/hostapd-%s.conf", "wlan0");
    return 0;
}
