/* Network settings: the interface configuration files of plain interfaces, bridges and
 * bridge ports, the DHCP server's files, the interfaces and their counters, the host name,
 * addresses and reachability. The writers take no lock; each file is
 * replaced whole by a rename. */
#ifndef TARV_NET_H
#define TARV_NET_H

#include <stdint.h>

#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_NET_IFCFG_FORMAT "/etc/sysconfig/network-scripts/ifcfg-%s"
#define TARV_DHCPD_DIR        "/etc/dhcpd"

/* Kinds of TARV_NET_BRIDGE_CONF. */
#define TARV_NET_KIND_INTERFACE  1 /* a plain interface */
#define TARV_NET_KIND_BRIDGE     2 /* a bridge with its primary port */
#define TARV_NET_KIND_LAN_BRIDGE 3 /* the same, the bridge of the local LAN */
#define TARV_NET_KIND_PORT       4 /* a port of a bridge */

typedef struct _tag_TARV_NET_BRIDGE_CONF_ {
    int32_t kind;    /* TARV_NET_KIND_* */
    char device[16]; /* 1 to 15 characters, no "/", blank or control character */
    char name[16];   /* kinds 2 and 3: the bridge's primary port; kind 4: the bridge joined */
} TARV_NET_BRIDGE_CONF;

typedef struct _tag_TARV_NET_IP_CONF_ {
    int32_t isStatic;   /* non-zero: the address below; 0: DHCP */
    int32_t onBoot;     /* ONBOOT yes or no */
    char reserved[22];
    char address[20];
    char netmask[20];
} TARV_NET_IP_CONF;

typedef struct _tag_TARV_DHCP_SERVER_CONF_ {
    char reserved[8];
    int32_t leaseTime;      /* seconds */
    char rangeStart[20];
    char rangeEnd[20];
    char ifName[16];        /* the interface served */
    char domainSearch[4096];/* empty: no domain-search option */
    char dns1[20];
    char dns2[20];          /* empty: one DNS server */
    char netmask[20];
    char router[20];
    char reservedRouter[4096];
    char tag[20];
} TARV_DHCP_SERVER_CONF;

/* Writes "/etc/sysconfig/network-scripts/ifcfg-<device>" for the kind and, when ip is not
 * NULL, the IP settings; other keys of the file stay. An existing file is first copied to
 * "<path>.saved". 0, or -1. */
int TLIBNetSetBridgeConfig(const TARV_NET_IP_CONF *ip, const TARV_NET_BRIDGE_CONF *bridge);
/* Writes "/etc/dhcpd/dhcpd-<if>-<tag>.info" with the enable line and, when enabling,
 * "/etc/dhcpd/dhcpd-<if>-<tag>.conf". 1 when written, 0 on failure. */
int TLIBNetSetDHCPServerConfigFiles(const TARV_DHCP_SERVER_CONF *conf, int blEnable);

/* IPv4 address texts. A text of more than 31 characters is no address. Failures set
 * TLIB_ERR_BAD_ADDRESS (0x1000). */
/* 2 (IPv4), 10 (IPv6), or 0 for neither or NULL. */
int TLIBNetIPAddrFamilyGet(const char *szAddr);
/* Splits a dotted text of numbers (decimal, "0x" hexadecimal or leading-0 octal, each
 * held at 4294967295) into values[4], stored as read: the number of parts read, 4 when
 * complete; 3 without an error code for a text that ends after its third dot. */
int TLIBNetSepIP(const char *szAddr, uint32_t *pValues);
/* 1 for a usable host address (first part 1..223 but not 127, the others at most 255),
 * else 0. */
int TLIBNetIsIPAddr(const char *szAddr);
/* The prefix length of the mask v1.v2.v3.v4 (each below 256, the ones contiguous), 0
 * when invalid (0.0.0.0 gives 0 without an error code). */
int TLIBNetCalMask(int v1, int v2, int v3, int v4);
/* 1 for a valid netmask, whose text is then rewritten in place as "%d.%d.%d.%d"; else 0. */
int TLIBNetIsIPMask(char *szMask);

/* The resolver settings. */
#define TARV_RESOLV_CONF        "/etc/resolv.conf"
#define TARV_RESOLV_CONF_STATIC "/etc/resolv.conf.static"
#define TARV_RESOLV_CONF_PPPOE  "/etc/ppp/resolv.conf.pppoe"
#define TARV_RESOLV_CONF_DHCPC  "/etc/dhcpc/resolv.conf"
#define TARV_RESOLV_CONF_UPDATE "/etc/resolv.conf.update"

/* One static name server (IPv4 or IPv6): TLIBNetDNSListSet with it alone. 0 / -1. */
int TLIBNetDNSSet(const char *szServer);
/* Writes the servers as "nameserver\t%s\n" lines to "/etc/resolv.conf.static", then sets
 * the mode "static". 0, or -1 (0x0D00 an empty list or an item that is no address; nothing
 * is written then). */
int TLIBNetDNSListSet(TLIBSZLIST *pList);
/* Stores "dns_mode" (exactly "static" or "auto", else 0x0D00) and updates. 0 / -1. */
int TLIBNetDNSModeSet(const char *szMode);
/* Replaces "/etc/resolv.conf" from the source the mode chooses (the static list, the
 * PPPoE connection's file or the DHCP client's) when it differs, under TLIB_LOCK_HOST,
 * then hangs up the DDNS daemons and reloads the relay daemon; a failure puts the old file
 * back. The static list is consumed on every path. 0, or -1. */
int TLIBNetDNSUpdate(void);
/* Network interfaces and their counters. The interface queries go through the platform
 * layer (netIfIoctl). The counter table used by the interface list, the VLAN parent table
 * and the address text of NetIPv4AddrToStr are static storage of the process: none of
 * these functions is safe for concurrent callers. */

/* Kinds of TLIBNetGetInterfaceInfo; TARV_NET_IF_KEEP_HEARTBEAT may be added to any. */
#define TARV_NET_IF_NO_BOND_MASTER 1 /* bond masters and VLAN interfaces left out */
#define TARV_NET_IF_NO_BOND_SLAVE  2 /* bond slaves and VLAN parents left out */
#define TARV_NET_IF_ALL            3
#define TARV_NET_IF_KEEP_HEARTBEAT 4 /* the high-availability heartbeat interface stays */

typedef struct _tag_TARV_NET_IF_INFO_ {
    char name[16];
    uint8_t mac[6];
    char address[70];  /* IPv4 address in dotted form */
    int32_t link;      /* 2 when running (IFF_RUNNING), else 0 */
    int32_t flags;     /* the interface flags, sign-extended from 16 bits */
    char reserved[12]; /* not filled here */
    char netmask[20];
} TARV_NET_IF_INFO;

typedef struct _tag_TARV_NET_STAT_ {
    int32_t valid; /* 1 once initialised */
    char name[16];
    int64_t rxBytes;
    int64_t txBytes;
    int64_t rxPackets;
    int64_t txPackets;
} TARV_NET_STAT;

/* The usable interfaces of a kind, in name order (at most 32 examined): the number listed,
 * only counted when list is NULL, or -1. A field the kernel does not report keeps what the
 * caller's record held. */
int TLIBNetGetInterfaceInfo(TARV_NET_IF_INFO *list, int max, int kind);
/* 1 when the name is among the interfaces of the kind, else 0 (0xBC00 when it is not). */
int TLIBNetIsDevTypeMatch(const char *name, int kind);
/* 1 when "/sys/class/net/<name>/brport" is readable, else 0. */
int TLIBNetIsBridgePort(const char *name);
/* The counters of "/proc/net/dev" (interfaces named "mon." left out), at most max, sorted
 * by name: their number, or -1. */
int TLIBNetStatGetAll(TARV_NET_STAT *stats, int max);
/* A zeroed array of n records, each marked valid; NULL on failure. */
TARV_NET_STAT *TLIBNetStatInit(int nItem);
void TLIBNetStatFree(TARV_NET_STAT *stats);
/* "%d.%d.%d.%d" of the address's bytes in memory order, in a static buffer. */
const char *NetIPv4AddrToStr(uint32_t addr);
/* The byte-wise order of two TARV_NET_STAT records by name (a qsort comparison). */
int NetStatNameCmp(const void *a, const void *b);

/* Host name, addresses and reachability. */
#define TARV_NET_DHCPC_INFO_FORMAT "/etc/dhcpc/dhcpcd-%s.info"
#define TARV_NET_NMBLOOKUP         "/usr/tarv/bin/nmblookup"

typedef struct _tag_TARV_NET_ADDR_ {
    char address[46]; /* dotted IPv4 or IPv6 text */
    int32_t family;   /* 2 IPv4, 10 IPv6 */
} TARV_NET_ADDR;

/* The host name up to its first "." into buf (at least 64 bytes): 1 copied, 0 empty, -1. */
int TARVILnxGetHostname(char *buf);
/* The configured IPv4 address of an interface of kind 2: 1 copied, 0 not such an
 * interface (buf zeroed), -1 on error. */
int TARVILnxGetIP(const char *name, char *buf, int cbBuf);
/* 1 when the interface's ifcfg file says "BOOTPROTO=dhcp", else 0. An existing ifcfg file
 * without "BOOTPROTO" gets "BOOTPROTO=static". */
int BlTARVLnxIsDHCP(const char *name);
/* The distinct local ports in first..last of open sockets (protocol 1 TCP, else UDP),
 * IPv4 and IPv6: *pCount is the capacity in and the number found out. 0, or -1. */
int TLIBNetGetPortUsedInRange(int *ports, int *pCount, int first, int last, int protocol);
/* The addresses of a host name: the resolver's, else for a single-label name the NetBIOS
 * lookup's. At most capacity are stored; with blCountAll every address is counted. */
int TLIBNetHostResolve(const char *host, TARV_NET_ADDR *addrs, int capacity, int blCountAll);
int NetHostResolveWithPort(const char *host, int port, TARV_NET_ADDR *addrs, int capacity, int blCountAll);
/* 1 when some address of the host accepts a TCP connection on port within seconds (each
 * address tried gets its own wait), else 0. A connection that had to be waited for is
 * sent one zero byte; one made at once is sent nothing. */
int TLIBNetIsConnected(const char *host, int port, int seconds);
/* 1 when a socket whose connect was waited for is ready (revents of poll holds POLLIN,
 * POLLOUT, POLLERR or POLLHUP) and its pending error is 0. It takes poll's revents in
 * place of select's read, write and exception sets on purpose: a select set cannot hold
 * a descriptor at or past FD_SETSIZE, and filling one overflows it. */
int NetConnectIsDone(int sock, short revents);

/* The network services the service manager (TLIBNetService of "tarv/service.h") acts
 * on, its actions and the bits of its result. */

/* Services to act on (TLIB_NET_SERVICE_MASK bits). */
#define TLIB_NET_SERVICE_AFP        0x1u
#define TLIB_NET_SERVICE_MEDIA      0x2u
#define TLIB_NET_SERVICE_SMB        0x4u
#define TLIB_NET_SERVICE_CRON       0x8u
#define TLIB_NET_SERVICE_FTP        0x10u
#define TLIB_NET_SERVICE_DB         0x20u /* both database servers and what needs them */
#define TLIB_NET_SERVICE_HTTP_USER  0x40u
#define TLIB_NET_SERVICE_THUMB      0x80u
#define TLIB_NET_SERVICE_NETBKP     0x100u
#define TLIB_NET_SERVICE_DB_ENTRY1  0x200u /* no script: reports a result bit only */
#define TLIB_NET_SERVICE_PRINTER    0x400u
#define TLIB_NET_SERVICE_DB_ENTRY2  0x800u /* no script: reports a result bit only */
#define TLIB_NET_SERVICE_INDEX      0x1000u
#define TLIB_NET_SERVICE_CAMWATCH   0x2000u
#define TLIB_NET_SERVICE_FLV        0x4000u
#define TLIB_NET_SERVICE_NFS        0x8000u
#define TLIB_NET_SERVICE_RECOVER    0x10000u
#define TLIB_NET_SERVICE_BONJOUR    0x20000u
#define TLIB_NET_SERVICE_RELAY      0x40000u
#define TLIB_NET_SERVICE_LOGD       0x80000u
#define TLIB_NET_SERVICE_ISCSITRG   0x100000u
#define TLIB_NET_SERVICE_PPPOERELAY 0x200000u
#define TLIB_NET_SERVICE_WEBDAV     0x400000u
#define TLIB_NET_SERVICE_LDAP_CLIENT 0x800000u
#define TLIB_NET_SERVICE_LDAP_SERVER 0x2000000u
#define TLIB_NET_SERVICE_SFTP       0x4000000u
#define TLIB_NET_SERVICE_HTTP_SYS   0x80000000u
typedef uint32_t TLIB_NET_SERVICE_MASK;

/* Actions; any other value acts on nothing. */
#define TLIB_NET_SERVICE_STOP    1
#define TLIB_NET_SERVICE_START   2
#define TLIB_NET_SERVICE_RESTART 3
#define TLIB_NET_SERVICE_RELOAD  4
typedef int32_t TLIB_NET_SERVICE_ACTION;

/* Result bits: the services acted on (numbered apart from the mask). */
#define TLIB_NET_SERVICE_RESULT_AFP         0x1
#define TLIB_NET_SERVICE_RESULT_SMB         0x4
#define TLIB_NET_SERVICE_RESULT_FTP         0x8
#define TLIB_NET_SERVICE_RESULT_MYSQL       0x10
#define TLIB_NET_SERVICE_RESULT_PGSQL       0x20
#define TLIB_NET_SERVICE_RESULT_DB_ENTRY1   0x40
#define TLIB_NET_SERVICE_RESULT_NETBKP      0x80
#define TLIB_NET_SERVICE_RESULT_MEDIA       0x100
#define TLIB_NET_SERVICE_RESULT_HTTP        0x200 /* any of the three web servers */
#define TLIB_NET_SERVICE_RESULT_PRINTER     0x800
#define TLIB_NET_SERVICE_RESULT_DB_ENTRY2   0x1000
#define TLIB_NET_SERVICE_RESULT_INDEX       0x2000
#define TLIB_NET_SERVICE_RESULT_CRON        0x4000
#define TLIB_NET_SERVICE_RESULT_THUMB       0x8000
#define TLIB_NET_SERVICE_RESULT_CAMWATCH    0x10000
#define TLIB_NET_SERVICE_RESULT_FLV         0x20000
#define TLIB_NET_SERVICE_RESULT_NFS         0x40000
#define TLIB_NET_SERVICE_RESULT_BONJOUR     0x80000
#define TLIB_NET_SERVICE_RESULT_RELAY       0x100000
#define TLIB_NET_SERVICE_RESULT_LOGD        0x200000
#define TLIB_NET_SERVICE_RESULT_ISCSITRG    0x400000
#define TLIB_NET_SERVICE_RESULT_PPPOERELAY  0x800000
#define TLIB_NET_SERVICE_RESULT_LDAP_CLIENT 0x1000000
#define TLIB_NET_SERVICE_RESULT_LDAP_SERVER 0x8000000
#define TLIB_NET_SERVICE_RESULT_SFTP        0x10000000
typedef int32_t TLIB_NET_SERVICE_RESULT;

#ifdef __cplusplus
}
#endif

#endif
