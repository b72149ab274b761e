/*
 * Reads an interface's IPv4 address from a configuration file rather than from the kernel: the
 * DHCP client's file or the ifcfg file.
 */
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/net.h"

int TARVILnxGetIP(const char *name, char *buf, int cbBuf)
{
    if (name == nullptr || name[0] == '\0' || buf == nullptr || cbBuf <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The name must equal that of a listed interface before it becomes part of a path.
    if (TLIBNetIsDevTypeMatch(name, TARV_NET_IF_NO_BOND_SLAVE) != 1) {
        memset(buf, 0, static_cast<size_t>(cbBuf));
        return 0;
    }
    char path[128];
    // This check can itself add a missing BOOTPROTO key to the ifcfg file.
    if (BlTARVLnxIsDHCP(name) == 1)
        snprintf(path, sizeof(path), TARV_NET_DHCPC_INFO_FORMAT, name);
    else
        snprintf(path, sizeof(path), TARV_NET_IFCFG_FORMAT, name);
    if (TLIBCFileGetKeyValue(path, "IPADDR", buf, cbBuf, 0) > 0)
        return 1;
    buf[0] = '\0';
    TARV_LOG(LOG_ERR, "Failed to TLIBCFileGetKeyValue(IPADDR) tarverr=[0x%04X]", TLIBCErrGet());
    return -1;
}
