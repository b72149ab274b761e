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

#endif
