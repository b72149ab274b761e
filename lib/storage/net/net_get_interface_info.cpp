/*
 * Lists the network interfaces that are up, filtered by kind, with name, flags, MAC and IPv4
 * settings for each. Names come from a counter table kept for the process, and each is then
 * queried over one datagram socket through the platform's ioctl function. VLAN parents noted
 * during that loop are taken out of the finished list afterwards. The table and the parent list
 * are static, so all calls share them.
 */
#include <linux/if_vlan.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "common/fd.h"
#include "common/log.h"
#include "net/net_internal.h"
#include "tarv/error.h"
#include "tarv/ha.h"
#include "tarv/net.h"
#include "tarv/platform.h"
#include "tarv/proc.h"

namespace {

// Kept for the process: the counter table whose names the list walks.
TARV_NET_STAT *gIfStats = nullptr;

// The VLAN parents seen by the current call.
char gVlanParents[tarv::net::kStatTableSize][IFNAMSIZ];
int gVlanParentCount = 0;

int Query(int fd, unsigned long request, void *arg)
{
    return TARVPlatformGet()->netIfIoctl(fd, request, arg);
}

// Clears the whole request first, so nothing from an earlier query stays in it; a name too long
// for the field is cut.
void Request(struct ifreq &ifr, const char *name)
{
    memset(&ifr, 0, sizeof(ifr));
    snprintf(ifr.ifr_name, sizeof(ifr.ifr_name), "%s", name);
}

// The real device of a VLAN interface into realDev; false when it is none.
bool VlanRealDevice(int fd, const char *name, char (&realDev)[IFNAMSIZ])
{
    struct vlan_ioctl_args args;
    memset(&args, 0, sizeof(args));
    args.cmd = GET_VLAN_REALDEV_NAME_CMD;
    snprintf(args.device1, sizeof(args.device1), "%s", name);
    if (Query(fd, SIOCGIFVLAN, &args) < 0)
        return false;
    // The length is bounded before the copy so that there is always room for the closing null.
    const size_t n = strnlen(args.u.device2, sizeof(realDev) - 1);
    memcpy(realDev, args.u.device2, n);
    realDev[n] = '\0';
    return true;
}

// An IPv4 address query into a dotted text field of cb bytes; a failed query leaves it.
void AddressInto(int fd, const char *name, unsigned long request, char *field, size_t cb)
{
    struct ifreq ifr;
    Request(ifr, name);
    if (Query(fd, request, &ifr) < 0)
        return;
    struct sockaddr_in sin;
    memcpy(&sin, request == SIOCGIFNETMASK ? &ifr.ifr_netmask : &ifr.ifr_addr, sizeof(sin));
    // The formatted text sits in a static buffer that the next conversion overwrites, so it is
    // copied out at once.
    snprintf(field, cb, "%s", NetIPv4AddrToStr(sin.sin_addr.s_addr));
}

// A field whose query fails keeps what the caller's array held, so a caller that wants blanks
// there must clear the array first.
void Fill(int fd, const char *name, int flags, TARV_NET_IF_INFO &info)
{
    snprintf(info.name, sizeof(info.name), "%s", name);
    info.flags = flags;
    info.link = (flags & IFF_RUNNING) ? 2 : 0;
    struct ifreq ifr;
    Request(ifr, name);
    if (Query(fd, SIOCGIFHWADDR, &ifr) == 0)
        memcpy(info.mac, ifr.ifr_hwaddr.sa_data, sizeof(info.mac));
    AddressInto(fd, name, SIOCGIFADDR, info.address, sizeof(info.address));
    AddressInto(fd, name, SIOCGIFNETMASK, info.netmask, sizeof(info.netmask));
}

}  // namespace

int TLIBNetGetInterfaceInfo(TARV_NET_IF_INFO *list, int max, int kind)
{
    if (max < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const int vlanLoaded = TLIBCProcModuleIsLoad("8021q");
    if (vlanLoaded < 0)
        return -1;

    // The heartbeat bit is split off first so that the switch can compare whole values. Passing
    // that bit alone leaves 0, which is refused.
    const bool keepHeartbeat = (kind & TARV_NET_IF_KEEP_HEARTBEAT) != 0;
    kind &= ~TARV_NET_IF_KEEP_HEARTBEAT;
    const bool haRunning = TARVHAIsRunning() == 1;
    char heartbeat[16] = "";
    // A failed lookup empties the name, which turns the heartbeat filter below off instead of
    // failing the call.
    if (haRunning && HAGetHeartbeatIFForward(heartbeat, sizeof(heartbeat)) < 0) {
        TARV_LOG(LOG_ERR, "Failed to get heartbeat interface.");
        heartbeat[0] = '\0';
    }
    heartbeat[sizeof(heartbeat) - 1] = '\0';

    // An interface with at least one of these flags set is left out. Loopback and point-to-point
    // devices are excluded for each accepted kind.
    int mask = 0;
    switch (kind) {
    case 0:
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    case TARV_NET_IF_NO_BOND_MASTER:
        mask = IFF_MASTER | IFF_POINTOPOINT | IFF_LOOPBACK;
        break;
    case TARV_NET_IF_NO_BOND_SLAVE:
        mask = IFF_SLAVE | IFF_POINTOPOINT | IFF_LOOPBACK;
        break;
    default:
        mask = IFF_POINTOPOINT | IFF_LOOPBACK;
        break;
    }

    // Allocated on the first call that gets this far and reused by later ones.
    if (gIfStats == nullptr) {
        gIfStats = TLIBNetStatInit(tarv::net::kStatTableSize);
        if (gIfStats == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    const int nNames = TLIBNetStatGetAll(gIfStats, tarv::net::kStatTableSize);
    if (nNames < 1)
        return -1;

    tarv::UniqueFd sock(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock)
        return -1;

    // Each call records the parents it sees afresh: a table kept across calls would hand
    // back stale parents and overflow.
    gVlanParentCount = 0;
    int count = 0;
    for (int i = 0; i < nNames && count < max; ++i) {
        const char *name = gIfStats[i].name;
        if (strstr(name, "gbr") != nullptr || strstr(name, "gwlan") != nullptr)
            continue;
        struct ifreq ifr;
        Request(ifr, name);
        if (Query(sock.get(), SIOCGIFFLAGS, &ifr) < 0)
            continue;
        const int flags = static_cast<short>(ifr.ifr_flags);
        char realDev[IFNAMSIZ] = "";
        // Without bond slaves, a VLAN may stay and its parent is noted for removal; without bond
        // masters, the VLAN itself is dropped. This comes before the check for IFF_UP, so a VLAN
        // that is down still has its parent noted.
        if (vlanLoaded == 1 && VlanRealDevice(sock.get(), name, realDev)) {
            if (kind == TARV_NET_IF_NO_BOND_SLAVE && gVlanParentCount < tarv::net::kStatTableSize)
                snprintf(gVlanParents[gVlanParentCount++], IFNAMSIZ, "%s", realDev);
            else if (kind == TARV_NET_IF_NO_BOND_MASTER)
                continue;
        }
        if (!(flags & IFF_UP) || (flags & mask) != 0 || TLIBNetIsBridgePort(name) == 1)
            continue;
        if (haRunning && !keepHeartbeat && heartbeat[0] != '\0' && strcmp(name, heartbeat) == 0)
            continue;
        // A null list makes this a counting call, still limited by max, and the VLAN parents are
        // not taken off that count.
        if (list != nullptr)
            Fill(sock.get(), name, flags, list[count]);
        ++count;
    }

    if (list != nullptr && gVlanParentCount > 0) {
        if (gVlanParentCount > count) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return count;
        }
        // The last entry fills the hole, which changes the order: removing eth0 from eth0, eth1,
        // eth0.5 leaves eth0.5, eth1. A parent noted twice, for two VLANs, is simply not found the
        // second time.
        for (int p = 0; p < gVlanParentCount; ++p) {
            for (int j = 0; j < count; ++j) {
                if (strcmp(list[j].name, gVlanParents[p]) != 0)
                    continue;
                if (j != count - 1)
                    list[j] = list[count - 1];
                --count;
                break;
            }
        }
    }
    return count;
}
