/* The functions that the platform's closed high-availability library
 * "/usr/tarv/tarvha/lib/libtarvha.so" exports, as this system calls them. The library is
 * loaded at run time only (tarv/ha.h); nothing here links against it. */
#ifndef TARV_HALIB_H
#define TARV_HALIB_H

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_HA_LIB_PATH "/usr/tarv/tarvha/lib/libtarvha.so"

/* The storage-space record; the library reads its device path (the first field). */
struct _tag_SPACE_INFO_;

/* Called once after loading; -1 is failure. */
int HAEnvPathInit(void);
/* Below 0 is failure; else buf holds the heartbeat interface's name. */
int HAGetHeartbeatIF(char *buf, int cbBuf);
/* An event-log record (log type, level, text, user name) sent to the peer node or
 * written to the cluster's log database; below 0 is failure. */
int HALogMessageSend(int logType, int level, const char *text, const char *user);
int HALogMessageWrite(int logType, int level, const char *text, const char *user);
/* This node's role: 1, 2 or 3. */
int HANodeRoleGet(void);
/* 0 or more on success, buf then holds the path of the space's replicated device. */
int TARVDrbdNameGet(struct _tag_SPACE_INFO_ *pSpace, char *buf, int cbBuf);
int TARVHASpaceCreate(struct _tag_SPACE_INFO_ *pSpace, const char *szDevice);
/* 0 on success. */
int TARVHASpaceDelete(struct _tag_SPACE_INFO_ *pSpace);
int TARVHASpaceExpandResize(struct _tag_SPACE_INFO_ *pSpace, const char *szDevice);
/* The size in 512-byte sectors high availability wants for the partition; 0 for none. */
unsigned long long TARVHAGetPartitionSize(const char *szDisk, int partNo);

typedef int (*HAEnvPathInitFn)(void);
typedef int (*HAGetHeartbeatIFFn)(char *, int);
typedef int (*HALogMessageFn)(int, int, const char *, const char *);
typedef int (*HANodeRoleGetFn)(void);
typedef int (*TARVDrbdNameGetFn)(struct _tag_SPACE_INFO_ *, char *, int);
typedef int (*TARVHASpaceDeviceFn)(struct _tag_SPACE_INFO_ *, const char *);
typedef int (*TARVHASpaceDeleteFn)(struct _tag_SPACE_INFO_ *);
typedef unsigned long long (*TARVHAGetPartitionSizeFn)(const char *, int);

#ifdef __cplusplus
}
#endif

#endif
