/* Stand-in for the platform's closed high-availability library, placed at its path by the
 * tests. It answers as the environment says (HA_STANDIN_INIT, HA_STANDIN_ROLE,
 * HA_STANDIN_SEND, HA_STANDIN_WRITE, HA_STANDIN_SPACE, HA_STANDIN_PARTITION_SIZE,
 * HA_STANDIN_HEARTBEAT with HA_STANDIN_HEARTBEAT_RET) and appends one line per call, with
 * the nice value and I/O priority it ran under, to /tmp/ha_standin.log. */
#define _GNU_SOURCE
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "../../../../../include/tarv/halib.h"

/* Reads the environment at each call, so a test can change an answer while the library stays
   loaded. Text that is not a number gives 0, not the fallback. */
static int Answer(const char *name, int fallback)
{
    const char *v = getenv(name);
    return v != NULL ? atoi(v) : fallback;
}

/* Opens and closes the log for each line, so that lines are on file at once and calls from a
   forked child land in the same log. A log that cannot be opened is passed over and the call still
   answers. */
static void Record(const char *fmt, ...)
{
    FILE *fp = fopen("/tmp/ha_standin.log", "a");
    if (fp == NULL)
        return;
    fprintf(fp, "nice=%d ioprio=%ld ", getpriority(PRIO_PROCESS, 0), syscall(SYS_ioprio_get, 1, getpid()));
    va_list ap;
    va_start(ap, fmt);
    vfprintf(fp, fmt, ap);
    va_end(ap);
    fputc('\n', fp);
    fclose(fp);
}

/* Runs when the last dlclose drops the library, or at process exit if it is still loaded. The line
   carries no priorities. */
__attribute__((destructor)) static void Unloaded(void)
{
    FILE *fp = fopen("/tmp/ha_standin.log", "a");
    if (fp != NULL) {
        fputs("unload\n", fp);
        fclose(fp);
    }
}

int HAEnvPathInit(void)
{
    Record("HAEnvPathInit");
    return Answer("HA_STANDIN_INIT", 0);
}

#ifndef HA_STANDIN_PARTIAL
/* Left out of the partial build, where looking up this name must fail. */
int HAGetHeartbeatIF(char *buf, int cbBuf)
{
    Record("HAGetHeartbeatIF %d", cbBuf);
    const char *name = getenv("HA_STANDIN_HEARTBEAT");
    /* The default name has 15 characters and exactly fills a 16-byte buffer with its terminator.
       Longer names are cut. */
    snprintf(buf, (size_t)cbBuf, "%s", name != NULL ? name : "heartbeat-eth01");
    return Answer("HA_STANDIN_HEARTBEAT_RET", 0);
}
#endif

int HALogMessageSend(int logType, int level, const char *text, const char *user)
{
    Record("HALogMessageSend %d %d %s|%s", logType, level, text, user);
    return Answer("HA_STANDIN_SEND", 0);
}

int HALogMessageWrite(int logType, int level, const char *text, const char *user)
{
    Record("HALogMessageWrite %d %d %s|%s", logType, level, text, user);
    return Answer("HA_STANDIN_WRITE", 0);
}

int HANodeRoleGet(void)
{
    Record("HANodeRoleGet");
    return Answer("HA_STANDIN_ROLE", 1);
}

int TARVDrbdNameGet(struct _tag_SPACE_INFO_ *pSpace, char *buf, int cbBuf)
{
    Record("TARVDrbdNameGet %p %d", (void *)pSpace, cbBuf);
    /* Fills the buffer to its end, so a size changed on the way shows in the length: 128 gives 127
       letters. cbBuf must be at least 1. */
    memset(buf, 'd', (size_t)cbBuf - 1);
    buf[cbBuf - 1] = '\0';
    return 0;
}

int TARVHASpaceCreate(struct _tag_SPACE_INFO_ *pSpace, const char *szDevice)
{
    Record("TARVHASpaceCreate %p %s", (void *)pSpace, szDevice);
    return Answer("HA_STANDIN_SPACE", 0);
}

int TARVHASpaceDelete(struct _tag_SPACE_INFO_ *pSpace)
{
    Record("TARVHASpaceDelete %p", (void *)pSpace);
    return Answer("HA_STANDIN_SPACE", 0);
}

int TARVHASpaceExpandResize(struct _tag_SPACE_INFO_ *pSpace, const char *szDevice)
{
    Record("TARVHASpaceExpandResize %p %s", (void *)pSpace, szDevice);
    return Answer("HA_STANDIN_SPACE", 0);
}

unsigned long long TARVHAGetPartitionSize(const char *szDisk, int partNo)
{
    Record("TARVHAGetPartitionSize %s %d", szDisk, partNo);
    const char *v = getenv("HA_STANDIN_PARTITION_SIZE");
    /* Parsed here and not by Answer, whose int could not hold the default of 8589934592. */
    return v != NULL ? strtoull(v, NULL, 10) : 1ULL << 33;
}
