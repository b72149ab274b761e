/* The group database: a cache of "/etc/group" and "/etc/group_desc" in three key-value
 * databases. There is no group record: callers ask whether a group exists and get the
 * name as it is stored. */
#ifndef TARV_GROUP_H
#define TARV_GROUP_H

#include "tarv/bdb.h"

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

/* 1 when the group of the upper-cased key (cbKey bytes without the NUL) exists, with its
 * stored name copied into szBuf when one is given; 0 otherwise (0x1800 when absent,
 * 0x4000 for a stored value without ":", 0x0D00 for bad arguments). */
int TARVGroupDBCheckExists(TARVGROUPDB *pDb, const char *szKey, int cbKey, char *szBuf, int cbBuf);

#ifdef __cplusplus
}
#endif

#endif
