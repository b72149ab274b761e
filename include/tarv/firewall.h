/* The firewall: the table of services it knows, the adapter rule files in "/etc/firewall"
 * and the reload of its rules.
 *
 * The service list is built on demand from the system's own services (some of whose ports
 * are read from "/etc/tarvinfo.conf" at that moment) and the service sections of the
 * service definition files. Its port strings are "%d" or "%d-%d" in string lists. Records
 * are on the heap and belong to the caller; the frees accept NULL. No lock is taken. */
#ifndef TARV_FIREWALL_H
#define TARV_FIREWALL_H

#include <stdint.h>

#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Firewall protocol codes. */
#define TARV_FW_PROTO_TCP  1
#define TARV_FW_PROTO_UDP  2
#define TARV_FW_PROTO_BOTH 3

#define TARV_FW_RULE_DIR   "/etc/firewall"
#define TARV_FW_RELOAD_SCRIPT "/usr/tarv/etc/rc.d/S01iptables.sh"

/* One side (destination or source) of a listed service. */
typedef struct _tag_TARV_FW_PORT_SIDE_ {
    int32_t protocol;   /* TARV_FW_PROTO_*, 0 when unknown */
    TLIBSZLIST *ports;  /* port strings, or NULL */
} TARV_FW_PORT_SIDE;

/* One listed service. Built-in entries carry the section and key of their texts but no
 * text; services.d entries carry all six. */
typedef struct _tag_TARV_FW_SERVICE_ {
    char id[64];
    int32_t supported;     /* 1 when the model supports the service */
    int32_t portForward;   /* 1 when the service may be port-forwarded */
    char titleSection[64];
    char titleKey[128];
    char title[128];
    char descSection[64];
    char descKey[128];
    char desc[128];
    TARV_FW_PORT_SIDE dst;
    TARV_FW_PORT_SIDE src;
    struct _tag_TARV_FW_SERVICE_ *next;
} TARV_FW_SERVICE;

/* Lists the ports of a built-in service whose ports are settings: creates *pPorts when there
 * are ports; 0, or -1. */
typedef int (*TARV_FW_PORT_CALLBACK)(TLIBSZLIST **pPorts);

typedef struct _tag_TARV_FW_SERVICE_DEF_SIDE_ {
    int32_t present;
    int32_t protocol;
    const char *portText;           /* a comma list of port numbers, or NULL */
    TARV_FW_PORT_CALLBACK callback; /* when portText is NULL */
} TARV_FW_SERVICE_DEF_SIDE;

/* One row of the built-in table (read only). */
typedef struct _tag_TARV_FW_SERVICE_DEF_ {
    const char *id;          /* NULL ends the table */
    const char *supportKey;  /* a key of "/etc.defaults/tarvinfo.conf", or NULL */
    int32_t defaultSupported;
    int32_t portForward;
    char descSection[64];
    char descKey[256];
    char titleSection[64];
    char titleKey[256];
    TARV_FW_SERVICE_DEF_SIDE src;
    TARV_FW_SERVICE_DEF_SIDE dst;
} TARV_FW_SERVICE_DEF;

/* The built-in rows, then every services.d section, each pushed at the front: the number
 * listed (a row or section that cannot be listed is left out with a message), or -1 for a
 * NULL pointer. */
int TARVFirewallServiceEnum(TARV_FW_SERVICE **pList);
/* The entry whose id equals id exactly, or NULL. */
TARV_FW_SERVICE *TARVFirewallServiceFind(TARV_FW_SERVICE *list, const char *id);
void TARVFirewallServiceListFree(TARV_FW_SERVICE *list);
/* 1: port ranges are always listed. */
int TARVFirewallIsPortRangeSupported(void);

/* The port callbacks of the built-in rows. */
int FirewallAdminPortGet(TLIBSZLIST **pPorts);
int FirewallSecureAdminPortGet(TLIBSZLIST **pPorts);
int FirewallHttpExtraPortGet(TLIBSZLIST **pPorts);
int FirewallWebDavPortGet(TLIBSZLIST **pPorts);
int FirewallSecureWebDavPortGet(TLIBSZLIST **pPorts);
int FirewallMfpPortGet(TLIBSZLIST **pPorts);
int FirewallCamwatchIpcamPortGet(TLIBSZLIST **pPorts);
int FirewallFtpPortGet(TLIBSZLIST **pPorts);

/* The firewall protocol code of a service definition's protocol bits: 1, 2 and 3 stay,
 * anything else gives 0. */
int TARVFirewallProtocolFromConf(int protocolBits);

/* One rule of an adapter rule file. */
typedef struct _tag_TARV_FW_RULES_ {
    int32_t id;        /* n of its section "RULE_<n>" */
    int32_t enabled;   /* 0 or 1 */
    char source[128];
    char *ports;       /* "SYS:" and service ids, or a plain ports text */
    int32_t protocol;  /* >= 1 */
    int32_t allow;
    struct _tag_TARV_FW_RULES_ *next;
} TARV_FW_RULES;

/* One adapter's rule file "<dir>/<name>.conf". */
typedef struct _tag_TARV_FW_ADAPTER_ {
    char name[128];
    int32_t policy;
    TARV_FW_RULES *rules; /* in file order */
} TARV_FW_ADAPTER;

/* Reads an adapter's rule file: the number of rules read with the record stored, 0 with an
 * empty record when the file does not exist, -1 on failure. */
int TARVFirewallRuleGetByAdapter(const char *dir, const char *adapter, TARV_FW_ADAPTER **pAdapter);
void TARVFirewallAdapterFree(TARV_FW_ADAPTER *adapter);
/* A new zeroed rule with an empty 1024-byte ports text; *pRule must be NULL. 0, or -1. */
int TARVFirewallBufRuleInit(TARV_FW_RULES **pRule);
void TARVFirewallRulesFree(TARV_FW_RULES *rules);
/* 1 when a rule of some adapter in "/etc/firewall" names the id in its "SYS:" list, 0 when
 * none does, -1 when the directory cannot be listed, is empty or holds a name without
 * ".conf", or a file cannot be read. */
int TARVFirewallServCheckExist(const char *id);
/* Runs the firewall's service script with "force-reload", "1" (*flag non-zero) or "0", and
 * the rule directory: 0 when it could be run (whatever its exit status), else -1. */
int TARVFirewallRulesReload(const char *dir, const int32_t *flag);
/* TARVFirewallRulesReload("/etc/firewall", flag 0). */
int TARVFirewallReload(void);

#ifdef __cplusplus
}
#endif

/* The owners of these records for C++ callers (tarv/owner.h); C sees none of this. */
#ifdef __cplusplus
#include "tarv/owner.h"
namespace tarv {
using FirewallServiceListOwner = Owner<TARV_FW_SERVICE, TARVFirewallServiceListFree>;
using FirewallRulesOwner = Owner<TARV_FW_RULES, TARVFirewallRulesFree>;
}  /* namespace tarv */
#endif

#endif
