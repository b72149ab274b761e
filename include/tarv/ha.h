/* High availability: whether it runs, the reference-counted loading of its closed library,
 * and the forwarders through which the system calls the library. In a storage CGI a
 * forwarder runs the call at raised CPU and I/O priority. */
#ifndef TARV_HA_H
#define TARV_HA_H

#include "tarv/halib.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_HA_RUNNING_MARK     "/tmp/.ha.running"
#define TARV_HA_NOT_RUNNING_MARK "/tmp/.ha.not.running"
#define TARV_HA_RAISED_NICE      (-15)
#define TARV_HA_RAISED_IOPRIO    0x2000 /* real-time class, level 0 */

/* 1 when high availability runs. A marker counts only as a regular file of root's. */
int TARVHAIsRunning(void);
/* 1 when high availability runs and this process is one of the storage CGIs. */
int TARVHAIsStorageCGI(void);
/* 1 with the process's nice value and I/O priority, 0 with 0x0D00 for a NULL pointer. */
int TARVHAGetPriority(int *pNice, int *pIoprio);
/* The result of setting the I/O priority. */
int TARVHASetPriority(int nice, int ioprio);

/* 0 with one more user counted, -2 when high availability does not run, -1 on failure
 * (nothing stays loaded). */
int TARVHADlInit(void);
/* As TARVHADlInit; *fn is the function's address, NULL when the library lacks it (the
 * user is counted all the same). */
int TARVHADlGetFP(const char *name, void **fn);
/* One user less; the last one unloads the library. */
void TARVHADlClose(void);

/* The library's function's result, or the failure value: -1, or 0 for the role and the
 * partition size. */
int HAGetHeartbeatIFForward(char *buf, int cbBuf);
int HALogMessageSendForward(int logType, int level, const char *text, const char *user);
int HALogMessageWriteForward(int logType, int level, const char *text, const char *user);
int HANodeRoleGetForward(void);
int TARVDrbdNameGetForward(struct _tag_SPACE_INFO_ *pSpace, char *buf, int cbBuf);
int TARVHASpaceCreateForward(struct _tag_SPACE_INFO_ *pSpace, const char *szDevice);
int TARVHASpaceDeleteForward(struct _tag_SPACE_INFO_ *pSpace);
int TARVHASpaceExpandResizeForward(struct _tag_SPACE_INFO_ *pSpace, const char *szDevice);
unsigned long long TARVHAGetPartitionSizeForward(const char *szDisk, int partNo);

#ifdef __cplusplus
}
#endif

#endif
