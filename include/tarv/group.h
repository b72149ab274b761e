/* The group database: a cache of "/etc/group" and "/etc/group_desc" in three key-value
 * databases. There is no group record: callers ask whether a group exists and get the
 * name as it is stored. */
#ifndef TARV_GROUP_H
#define TARV_GROUP_H

#include <stdio.h>

#include "tarv/bdb.h"
#include "tarv/wins.h" /* TARVGroupAddDomainAdminGrp */

#ifdef __cplusplus
extern "C" {
#endif

#ifndef TLIB_ERR_GROUP_NOT_FOUND
#define TLIB_ERR_GROUP_NOT_FOUND 0x1800
#endif

typedef enum _tag_TARV_GROUP_DB_FILE_ {
    TARV_GROUP_DB_NAME = 0, /* upper-cased name -> "name:passwd:gid:members" */
    TARV_GROUP_DB_ID = 1,   /* "%016u" of the gid -> upper-cased name (duplicates allowed) */
    TARV_GROUP_DB_DESC = 2, /* upper-cased name -> the line of "/etc/group_desc" */
    TARV_GROUP_DB_FILE_MAX = 3
} TARV_GROUP_DB_FILE;

typedef struct _tag_TARVGROUPDB_ {
    TLIBBDB *pDb[TARV_GROUP_DB_FILE_MAX];
} TARVGROUPDB;

#define TARV_GROUP_DB_BASE     "/tmp/.db.group"
#define TARV_GROUP_DB_TMP_BASE "/tmp/.db.group.tmp"
#define TARV_GROUP_DB_KEY_CURRENT_GID     "#CURRENT_GID"
#define TARV_GROUP_DB_KEY_CURRENT_GID_LEN 12

/* The group database. Readers open the cache read-only; only the build and the rebuild
 * write it, with effective uid 0. A cache file counts only when it is a regular file of
 * root's that nobody else may write. */
TARVGROUPDB *TARVGroupDBOpen(void);
/* 0 all three opened, 1 one or more were missing (a build target is always made anew;
 * under the default base a missing file stays unopened), -1 error. */
int GroupDBOpenFiles(TARVGROUPDB **ppDb, const char *szBase);
/* 0 opened, 1 created and built, -1 error. */
int TARVGroupDBOpenFile(TARVGROUPDB **ppDb, const char *szBase);
void TARVGroupDBClose(TARVGROUPDB *pDb);
/* Builds into "/tmp/.db.group.tmp.<pid>" and renames the files into place (name, desc,
 * id), marking the replaced ones deprecated; a failed rebuild removes its files. */
int TARVGroupDBRebuild(void);
/* 0 up to date, 1 rebuilt or reopened (the pointer then holds a new handle), -1 error. */
int TARVGroupDBCheckAndRebuild(TARVGROUPDB **ppDb);
int TARVGroupDBBuild(TARVGROUPDB *pDb);
int GroupDBLDAPBuild(TLIBBDB *pNameDb);
/* Streams may be NULL: the files are then opened here. */
int GroupDbConfSyncTimeSet(TARVGROUPDB *pDb, FILE *fpGroup, FILE *fpDesc);

/* TARVGroupAddDomainAdminGrp, which writes the domain's administrator groups into
 * smb.conf, is declared in tarv/wins.h (included above): it asks the joined domain for
 * them. */

/* 1 when the group of the upper-cased key (cbKey bytes without the NUL) exists, with its
 * stored name copied into szBuf when one is given; 0 otherwise (0x1800 when absent,
 * 0x4000 for a stored value without ":", 0x0D00 for bad arguments). */
int TARVGroupDBCheckExists(TARVGROUPDB *pDb, const char *szKey, int cbKey, char *szBuf, int cbBuf);

#ifdef __cplusplus
}
#endif

#endif
