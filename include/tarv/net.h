/* Network settings: the interface configuration files of plain interfaces, bridges and
 * bridge ports, and the DHCP server's files. The writers take no lock; each file is
 * replaced whole by a rename. */
#ifndef TARV_NET_H
#define TARV_NET_H

#include <stdint.h>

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

#ifdef __cplusplus
}
#endif

#endif
