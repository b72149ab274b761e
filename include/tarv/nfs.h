/* NFS export rules of shared folders: the rule records, reading a path's rule from an
 * exports file through the platform's export library, and replacing it in "/etc/exports"
 * and, for external disks (or everywhere with expansion units), in the exports map keyed
 * by disk. */
#ifndef TARV_NFS_H
#define TARV_NFS_H

#include <stdint.h>

#include "tarv/exportent.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NFS_EXPORTS_FILE     "/etc/exports"
#define NFS_EXPORTS_MAP_FILE "/etc/exports_map"
#define NFS_EXPORT_LIB       "/lib/libexportent.so"

/* NFS_ROOT_SQUASH_*: how root of a client is mapped. */
#define NFS_ROOT_SQUASH_NONE 0
#define NFS_ROOT_SQUASH_1024 1 /* to the anonymous user id 1024 */
#define NFS_ROOT_SQUASH_1025 2 /* to the anonymous user id 1025 */

/* One client of a basic rule; a list in the order of the exports file. */
typedef struct _tag_TARVNFSCLIENT_ {
    char szHost[1024];  /* host, address, network or pattern, as the exports file has it */
    int32_t privilege;  /* 1 read-write, 0 read-only */
    int32_t rootSquash; /* NFS_ROOT_SQUASH_* */
    int32_t sync;       /* 1 synchronous, 0 asynchronous */
    struct _tag_TARVNFSCLIENT_ *next;
} TARVNFSCLIENT;

typedef struct _tag_TARVNFSRULE_ {
    char szPath[508];
    TARVNFSCLIENT *pClient;
} TARVNFSRULE;

/* One client of an extended rule, with its port and security flavours. */
typedef struct _tag_TARVNFSEXTCLIENT_ {
    char szHost[1024];
    int32_t privilege;
    int32_t rootSquash;
    int32_t sync;
    int32_t insecure;   /* 1: unprivileged ports allowed */
    int32_t krb5;
    int32_t krb5i;
    int32_t krb5p;
    int32_t sys;
    struct _tag_TARVNFSEXTCLIENT_ *next;
} TARVNFSEXTCLIENT;

typedef struct _tag_TARVNFSEXTRULE_ {
    char szPath[508];
    TARVNFSEXTCLIENT *pClient;
} TARVNFSEXTRULE;

/* 1 when the path is not empty and begins with "/volume". */
int TARVNFSIsValidVolumePath(const char *path);

/* Loads the export library into the process-wide handle and fetches its functions; 0 or
 * -1 (the handle then closed). */
int TARVNFSDlOpenFunc(TARV_SETEXPORTENT_FN *pSet, TARV_GETEXPORTENT_FN *pGet, TARV_ENDEXPORTENT_FN *pEnd);
void TARVNFSDlCloseFunc(void);

/* The rule of exactly that path in an exports file: 1 with a new rule, 0 when the file has
 * no entry for it, -1 (0x0D00 bad arguments, 0xC300 a path or host too long). */
int TARVNFSExtRuleGet(const char *file, const char *path, TARVNFSEXTRULE **out);
int TARVNFSRuleGet(const char *file, const char *path, TARVNFSRULE **out);

/* Conversions into a new rule; 0 or -1. A basic rule's clients allow sys only. */
int TARVNFSMapRuleToExtRule(const TARVNFSRULE *rule, TARVNFSEXTRULE **out);
int TARVNFSMapExtRuleToRule(const TARVNFSEXTRULE *rule, TARVNFSRULE **out);
/* The per-client steps into the caller's record. */
int TARVNFSMapOptToExtOpt(const TARVNFSCLIENT *client, TARVNFSEXTCLIENT *out);
int TARVNFSMapExtendOptToOpt(const TARVNFSEXTCLIENT *client, TARVNFSCLIENT *out);

/* The path's rule in that file becomes the given one (NULL removes it); 0 or -1. A client
 * whose host would change the exports syntax (white space, a control character, "(",
 * ")", a double quote, a backslash, "#") is refused with 0x0D00 and nothing is written. */
int TARVNFSRuleSet(const char *file, const char *path, const TARVNFSRULE *rule);
int TARVNFSRuleRemove(const char *file, const char *path);
/* "/etc/exports", then the exports map when expansion units are supported or the path is
 * on a USB or eSATA volume; the map is left alone when "/etc/exports" failed. 0 or -1. */
int TARVNFSExtRuleSetAll(const char *path, const TARVNFSEXTRULE *rule);
int TARVNFSRuleSetAll(const char *path, const TARVNFSRULE *rule);

/* Moves the rule of oldPath to newPath. It reads the rule from file but writes
 * "/etc/exports" and the exports map whatever file is: callers pass "/etc/exports".
 * 0 also when oldPath has no rule; -1. */
int TARVNFSRuleChangePath(const char *file, const char *oldPath, const char *newPath);

void TARVNFSExtRuleFree(TARVNFSEXTRULE *rule);
void TARVNFSRuleFree(TARVNFSRULE *rule);

#ifdef __cplusplus
}
#endif

#endif
