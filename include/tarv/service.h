/* Services: the service definition files, port range lists and the web server's
 * virtual-host files.
 *
 * Service definition files are section files in "/usr/tarv/etc/services.d" (the system's)
 * and "/usr/local/etc/services.d" (local ones). Each holds a [global] section ("version",
 * "support_key", "run_key") and one section per service id ("title_key", "title",
 * "desc_key", "desc", "port_forward", "src.ports", "dst.ports"). A port text is a comma
 * list of ports and "low:high" ranges, optionally followed by "/" and "tcp", "udp" or
 * "tcp,udp" (none: both).
 *
 * Every reader and composer pushes each new element at the FRONT of the caller's list. All
 * records are on the heap and belong to the caller; the list frees accept NULL. No lock is
 * taken. */
#ifndef TARV_SERVICE_H
#define TARV_SERVICE_H

#include <stdint.h>

#include "tarv/net.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_SERVICE_CONF_DIR_SYSTEM "/usr/tarv/etc/services.d"
#define TARV_SERVICE_CONF_DIR_LOCAL  "/usr/local/etc/services.d"

/* Flag bits of TLIBServiceConfEnum. */
#define TARV_SERVICE_CONF_SYSTEM 0x1
#define TARV_SERVICE_CONF_LOCAL  0x2

/* Port item directions, kinds and protocol bits. */
#define TARV_SERVICE_PORT_SRC    0
#define TARV_SERVICE_PORT_DST    1
#define TARV_SERVICE_PORT_SINGLE 0
#define TARV_SERVICE_PORT_RANGE  1
#define TARV_SERVICE_PROTO_TCP   0x1
#define TARV_SERVICE_PROTO_UDP   0x2

/* One port item of a port text, also the node of a port range list. */
typedef struct _tag_TARV_SERVICE_CONF_PORT_ {
    int32_t direction; /* TARV_SERVICE_PORT_SRC or _DST */
    int32_t kind;      /* TARV_SERVICE_PORT_SINGLE or _RANGE */
    int32_t protocol;  /* TARV_SERVICE_PROTO_* bits; every item of one text has the same */
    int32_t first;     /* the port, or the first port of a range as written */
    int32_t last;      /* the last port of a range as written; 0 for a parsed single port */
    struct _tag_TARV_SERVICE_CONF_PORT_ *next;
} TARV_SERVICE_CONF_PORT;

/* One service section. */
typedef struct _tag_TARV_SERVICE_CONF_SECTION_ {
    char id[256];           /* the section name */
    char titleSection[64];  /* "title_key" before its first ":" */
    char titleKey[128];     /* "title_key" after it */
    char title[128];
    char descSection[64];   /* the same halves of "desc_key" */
    char descKey[128];
    char desc[128];
    int32_t portForward;    /* 1 when "port_forward" is "yes" */
    TARV_SERVICE_CONF_PORT *srcPorts; /* NULL when the section has none */
    TARV_SERVICE_CONF_PORT *dstPorts; /* never NULL in a section that was read */
    struct _tag_TARV_SERVICE_CONF_SECTION_ *next;
} TARV_SERVICE_CONF_SECTION;

/* One definition file. */
typedef struct _tag_TARV_SERVICE_CONF_ {
    int32_t version;     /* 0 without a readable [global], 1 when it has no "version" */
    char supportKey[128];
    char runKey[128];
    TARV_SERVICE_CONF_SECTION *sections;
    struct _tag_TARV_SERVICE_CONF_ *next;
} TARV_SERVICE_CONF;

/* Reads every file of the system directory (flag 0x1) and of the local one (0x2). The
 * number of files read; -1 with 0x0D00 for a NULL list or no flag. */
int TLIBServiceConfEnum(TARV_SERVICE_CONF **pList, int flags);
/* One file: 0 when it had a readable service section, -1 otherwise. */
int TLIBServiceConfGet(const char *path, TARV_SERVICE_CONF **pList);
/* One service section of a file: 0, or -1. */
int TLIBServiceConfSectionGet(const char *path, const char *name, TARV_SERVICE_CONF_SECTION **pList);
/* Parses a port text into a new list; *pList must be NULL and stays so on failure. */
int TLIBServiceConfPortsGet(const char *text, int direction, TARV_SERVICE_CONF_PORT **pList);
/* 1 for decimal digits with a value below 65536, else 0 (0x0D00). */
int TLIBServiceConfPortIsValid(const char *text);
/* The protocol bits of a protocol text (3 for NULL or empty), or -1. Trims, lower-cases
 * and cuts the text in place: pass a copy when it is needed afterwards. */
int TLIBServiceConfProtocolGet(char *text);
/* Writes a list back as its ports text ("80,8000:8010") and protocols text ("tcp,udp"). */
int TLIBServiceConfPortsToStr(const TARV_SERVICE_CONF_PORT *list, char *ports, int cbPorts, char *protocols,
                              int cbProtocols);

/* The protocol table: row 0 "tcp" (bit 1), row 1 "udp" (bit 2). */
int TLIBServiceConfProtocolNum(void);
int TLIBServiceConfProtocolValueGet(int row, int *bit);
int TLIBServiceConfProtocolNameGet(int row, char *buf, int cbBuf);

/* Push a heap copy of the caller's port item, or a deep copy of its section (with copies
 * of both port lists in their order). 0, or -1 with nothing pushed. */
int TLIBServiceComposePortInfo(const TARV_SERVICE_CONF_PORT *port, TARV_SERVICE_CONF_PORT **pList);
int TLIBServiceComposeSectionInfo(const TARV_SERVICE_CONF_SECTION *section, TARV_SERVICE_CONF_SECTION **pList);

void TLIBServiceConfPortListFree(TARV_SERVICE_CONF_PORT *list);
void TLIBServiceConfSectionListFree(TARV_SERVICE_CONF_SECTION *list);
void TLIBServiceConfListFree(TARV_SERVICE_CONF *list);

/* A set of port numbers as a list of ranges sorted by first port that neither overlap nor
 * touch; each node's kind is 1 exactly when its first and last differ, and last is always
 * set. The node chain is an ordinary port list: a caller may take it over (clearing first
 * and count) and free it with TLIBServiceConfPortListFree. Failures log and return -1
 * without setting the error record, and leave a valid list. */
typedef struct _tag_TLIB_PORT_RANGE_ {
    int32_t count;
    TARV_SERVICE_CONF_PORT *first;
} TLIB_PORT_RANGE;

TLIB_PORT_RANGE *TLIBPortRangeCreate(void);
void TLIBPortRangeFree(TLIB_PORT_RANGE *list);
/* Adds the item's ports; a single-port item gets its last port set to its first. An item
 * whose last port is below its first is refused. */
int TLIBPortRangeAdd(TLIB_PORT_RANGE *list, TARV_SERVICE_CONF_PORT *item);
/* Adds every item of a text such as "80,443,8000:8010". */
int TLIBPortRangeImport(TLIB_PORT_RANGE *list, const char *text);
/* Adds every range of source to destination; source stays as it was. */
int TLIBPortRangeJoin(TLIB_PORT_RANGE *destination, const TLIB_PORT_RANGE *source);
/* Adds the intersection of a and b to out, which is not emptied first. */
int TLIBPortRangeOverlap(const TLIB_PORT_RANGE *a, const TLIB_PORT_RANGE *b, TLIB_PORT_RANGE *out);

/* The port-forwarding rules of the router tool. */
#define TARV_PORT_FORWARD_RULE_CONF "/etc/portforward/rule.conf"
const char *TLIBPortForwardRuleConfPathGet(void);

/* Checks of TLIBServiceIsPortConflict; 0x1 is accepted and selects none. */
#define TARV_PORT_CHECK_FORWARD  0x2  /* port-forwarding rules */
#define TARV_PORT_CHECK_FIREWALL 0x4  /* ports of the firewall services */
#define TARV_PORT_CHECK_SYSTEM   0x8  /* the system's own configurable ports */
#define TARV_PORT_CHECK_IN_USE   0x10 /* ports in use and virtual hosts */

/* Checks requested ports ("80,8000:8010") of protocols ("tcp,udp") against what the
 * selected checks find claimed, passing over what belongs to the skipped service ids
 * (separated by blanks or commas). 1 conflict, 0 none, -1 when a selected check failed
 * (even after a conflict). Conflicting ports are added to *pConflicts, which the caller
 * frees with TLIBServiceConfPortListFree whatever the result. */
int TLIBServiceIsPortConflict(const char *skip, const char *ports, const char *protocols, int flags,
                              TARV_SERVICE_CONF_PORT **pConflicts);

/* Registration of one service in a definition file (TLIBServiceConfSectionSet). */
#define TARV_SERVICE_ROUTER_TOOL "/usr/tarv/sbin/tarvroutertool"

/* Restart kinds. */
#define TARV_SERVICE_RESTART_NONE 1
#define TARV_SERVICE_RESTART_RUN  2
/* Restart flags (4, 8 and 16 are accepted and do nothing). */
#define TARV_SERVICE_RESTART_FIREWALL 0x1
#define TARV_SERVICE_RESTART_ROUTER   0x2
/* Actions: only 1 writes the section. */
#define TARV_SERVICE_ACTION_WRITE 1
/* Registry flags: the steps of a registration and the working copies of the backups. The
 * whole value is also the flags of TLIBServiceIsPortConflict. */
#define TARV_SERVICE_REG_FIREWALL    0x1 /* firewall-rule check; copies "/etc/firewall" */
#define TARV_SERVICE_REG_ROUTER      0x2 /* router rule; copies the port-forwarding rule file */
#define TARV_SERVICE_REG_SERVICES_D  0x4 /* definition section; copies a services.d folder */
/* Directory values: bit 1 the system folder, else the local one. */
#define TARV_SERVICE_DIR_SYSTEM 1
#define TARV_SERVICE_DIR_LOCAL  2

typedef struct _tag_TARV_SERVICE_CONF_SET_PARAM_ {
    int32_t restartKind;   /* 1..2 */
    int32_t restartFlags;  /* 1..31 */
    int32_t action;        /* 1..3 */
    int32_t registryFlags; /* 1..31 */
    char file[256];        /* a plain file name inside the chosen folder */
    char section[256];     /* the service id looked up, skipped, checked and named in the router rule */
    int32_t directory;     /* 1..3 */
} TARV_SERVICE_CONF_SET_PARAM;

/* Checks the section's destination ports for conflicts, writes its section, checks the
 * firewall rules, asks the router tool for a forwarding rule and restarts, as the request
 * selects. 0 registered (also when the restart failed), -1 not (0x0D00 for a bad request,
 * an id that breaks the service-id rule or a file name that is not a plain name). A file
 * this call created is removed again when a later step fails; nothing else is undone. */
int TLIBServiceConfSectionSet(const TARV_SERVICE_CONF_SET_PARAM *param, const TARV_SERVICE_CONF_SECTION *section);
/* Reloads the firewall (flag 1) and the router tool (flag 2), then the relay daemon. 0, or -1. */
int TLIBServiceConfServRestart(int restartFlags);
/* Working copies "<path>.tmp.<pid>" of the configuration a request selects: a services.d
 * folder (registry flag 4 with directory 1 or 2), "/etc/firewall" (flag 1) and the
 * port-forwarding rule file (flag 2). Backup: 0 when every copy was made, else -1 with none
 * left. Restore: moves each back over its original; -1 at the first failure. Remove: 0
 * when every copy is gone, -1 when one could not be removed (all are tried). */
int TLIBServiceConfBackup(const TARV_SERVICE_CONF_SET_PARAM *param);
int TLIBServiceConfRestore(const TARV_SERVICE_CONF_SET_PARAM *param);
int TLIBServiceConfBackupRemove(const TARV_SERVICE_CONF_SET_PARAM *param);

/* The user web server's virtual-host files. */
#define TARV_VHOST_CONF_HTTP  "/usr/tarv/etc/httpd-vhost.conf-user"
#define TARV_VHOST_CONF_HTTPS "/usr/tarv/etc/httpd-ssl-vhost.conf-user"

typedef struct _tag_TARV_VHOST_INFO_ {
    int32_t kind;        /* 0 from the http file, 1 from the https file */
    int32_t port;        /* from the "<VirtualHost" line */
    char *serverName;    /* "ServerName" up to its last ":" */
    char *documentRoot;  /* the last component of "DocumentRoot" */
    struct _tag_TARV_VHOST_INFO_ *next;
} TARV_VHOST_INFO;

/* The ports of a file's "Listen" lines: their number, 0 when the file cannot be opened,
 * -1 on error or when there are more than capacity. */
int TARVVHostPortGet(const char *path, int *ports, int capacity);
/* The hosts of both files, http before https, in file order: their number, or -1. */
int TARVVHostInfoGet(TARV_VHOST_INFO **pList);
void TARVVHostInfoListFree(TARV_VHOST_INFO *list);

/* The service manager: stops, starts, restarts or reloads the network services a mask
 * names, in a fixed order under the service-manager lock, and tells which it acted on.
 * Its mask, action and result values are in "tarv/net.h", below the modules that ask for
 * a service to act. */

/* Change bits of TLIB_NET_SERVICE_CHANGE. */
#define TLIB_NET_SERVICE_CHANGE_IP       0x1
#define TLIB_NET_SERVICE_CHANGE_HOSTNAME 0x2
#define TLIB_NET_SERVICE_CHANGE_MTU      0x4

/* A network change reported by the caller; only the change bits are read here. */
typedef struct _tag_TLIB_NET_SERVICE_CHANGE_ {
    int32_t reserved1;
    int32_t reserved2;
    int32_t reserved3;
    int32_t changeBits; /* TLIB_NET_SERVICE_CHANGE_* */
} TLIB_NET_SERVICE_CHANGE;

/* Acts on the services of mask (widened by the change bits of change, which may be NULL;
 * with a change record the "service" hook scripts run before and after). The result bits,
 * or -1: mask 0 without change bits (0x0D00), the lock not obtained within 5 seconds, or
 * the hook record not initialised. A failing service only keeps its bit clear. */
TLIB_NET_SERVICE_RESULT TLIBNetService(TLIB_NET_SERVICE_MASK mask, TLIB_NET_SERVICE_ACTION action,
                                       const TLIB_NET_SERVICE_CHANGE *change);

/* DDNS, FTP and PPPoE daemon control. */
#define TLIB_PPPOE_CONF_FILE    "/etc/ppp/pppoe.conf"
#define TLIB_PPPOE_SECRETS_FILE "/etc/ppp/pap-secrets"

typedef struct _tag_TLIB_PPPOE_CONF_ {
    char szEth[16];       /* the Ethernet device, key "ETH" */
    char szUser[256];     /* key "USER" */
    char szPassword[32];  /* from the secrets file */
} TLIB_PPPOE_CONF;

/* 1 stop, 2 or 3 restart, 4 hang-up: 1 done (also for any other action, which does
 * nothing), 0 the daemon does not run (1 and 4), -1 failure. */
int TLIBServiceDDNSDaemonAction(int action);
/* 1 on, 0 off ("runftpd" and the server's script): 0, or -1 (0x0D00 for another value). */
int TLIBServiceFTPEnable(int on);
/* 1 when "runftpd" is yes, else 0. */
int TLIBServiceFTPIsEnabled(void);
/* 1 when enabled and an "ftpd" process runs, 0 when not, -1 on error. */
int TLIBServiceFTPIsRunning(void);
/* Reloads AFP, SMB, FTP, SFTP and NFS: the result of TLIBNetService. */
int TLIBServiceFileSharingReload(void);
/* 1 connects ("pppoe_enable" yes), 0 disconnects: 0, 19 (the connect tool's code 19; the
 * key is then no), or -1 (0x0D00 for another value). */
int TLIBServicePPPoEEnable(int op);
/* Writes the interface and user to "/etc/ppp/pppoe.conf" and the one secrets line to
 * "/etc/ppp/pap-secrets" (mode 0600). A user or password with a control character, or a
 * user with a character a shell acts on, is refused (0x0D00) and nothing is written. */
int TLIBServicePPPoEConfSet(TLIB_PPPOE_CONF conf);
/* Fills the record from the two files: 0 (the password empty when no secrets line
 * matches), or -1. */
int TLIBServicePPPoEConfGet(TLIB_PPPOE_CONF *pConf);
/* 1 when "pppoe_enable" is yes and "adsl-connect" runs, 0 when not, -1 on error. A
 * connection running while the key says no is stopped; with fix, a dead connection turns
 * the key to no. */
int TLIBServicePPPoEIsRunning(int fix);
/* TLIBServicePPPoEIsRunning (1). */
int TLIBServicePPPoEStateSync(void);
/* SERV_SHARE_ID: the services that keep their data on a volume. */
typedef enum _tag_SERV_SHARE_ID_ {
    SERV_SHARE_ID_NONE = 0,
    SERV_SHARE_ID_WEB = 1,
    SERV_SHARE_ID_PHOTO = 2,
    SERV_SHARE_ID_NETBKP = 3,
    SERV_SHARE_ID_DOWNLOAD = 4,
    SERV_SHARE_ID_VIDEO = 5,
    SERV_SHARE_ID_MUSIC = 6,
    SERV_SHARE_ID_MYSQL = 7,
    SERV_SHARE_ID_PRINTER = 8,
    SERV_SHARE_ID_CAMWATCH = 9,
    SERV_SHARE_ID_HOMES = 10,
    SERV_SHARE_ID_PGSQL = 11
} SERV_SHARE_ID;

/* 1 when one of the service's support keys is "yes" in the factory defaults, 0 when none
 * is (or it has none), -1 when out of memory. */
int TARVServiceIsSupport(int id);
/* The id of a supported service share of that name (any case), else 0 (0x0D00 for NULL or
 * empty). "homes" always gives 10: the home service is always supported. */
int TARVServiceIdGet(const char *szName);

#ifdef __cplusplus
}
#endif

/* The owners of these records for C++ callers (tarv/owner.h); C sees none of this. */
#ifdef __cplusplus
#include "tarv/owner.h"
namespace tarv {
using ServicePortListOwner = Owner<TARV_SERVICE_CONF_PORT, TLIBServiceConfPortListFree>;
using ServiceSectionListOwner = Owner<TARV_SERVICE_CONF_SECTION, TLIBServiceConfSectionListFree>;
using ServiceConfListOwner = Owner<TARV_SERVICE_CONF, TLIBServiceConfListFree>;
using PortRangeOwner = Owner<TLIB_PORT_RANGE, TLIBPortRangeFree>;
using VHostInfoListOwner = Owner<TARV_VHOST_INFO, TARVVHostInfoListFree>;
}  /* namespace tarv */
#endif

#endif
