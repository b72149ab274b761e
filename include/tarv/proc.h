/* Running programs without a shell, and asking about processes. */
#ifndef TARV_PROC_H
#define TARV_PROC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _tag_TLIBPROCINFO_ {
    int32_t pid;
    int32_t ppid;
    char name[16];
    int32_t state; /* low byte: the state letter (R, S, D, Z ...) */
    int32_t uid;
    int32_t gid;
    int32_t euid;
    int32_t egid;
} TLIBPROCINFO;

int TLIBCExec(const char *path, const char *first, const char *second, const char *third, const char *fourth);
int TLIBCExecv(const char *path, char *const argv[], int blWait);
int TLIBCProcTimedExecWithEnv(unsigned long timeoutSec, const char *prog, const char *arg, ...);
int TLIBCProcFork(void);
int TLIBCProcForkNoWaitChild(void);
int TLIBCProcIsAlive(int pid);
int TLIBCProcPidFileWrite(const char *path);
int TLIBCProcReadPidFile(const char *path);
int TLIBCProcSignalByPidFile(const char *path, int signal);
int TLIBCProcAliveByPidFile(const char *path);
int TLIBCProcGetByPid(int pid, TLIBPROCINFO **pInfo);
void TLIBCProcFree(TLIBPROCINFO *info);
// The process queries by name count a process only when its real uid is 0: the daemons
// they ask about are root's, and any user's process can carry a daemon's name.
int TLIBCProcPs(const char *name, int *pids, int maxPids);
int TLIBCProcIsProcAlive(const char *name);
int TLIBCProcNameIsRunning(const char *name);
int TLIBCProcModuleIsLoad(const char *name);
int TLIBCProcArgEscape(const char *src, char *dst, int cbDst);

#ifdef __cplusplus
}
#endif

/* The owners of these records for C++ callers (tarv/owner.h); C sees none of this. */
#ifdef __cplusplus
#include "tarv/owner.h"
namespace tarv {
using ProcInfoOwner = Owner<TLIBPROCINFO, TLIBCProcFree>;
}  /* namespace tarv */
#endif

#endif
