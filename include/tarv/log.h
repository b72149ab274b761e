/* The event log: one record per event, its text taken from the per-language event-text
 * files, sent to the local log daemon's socket "/var/run/syslog" and, on a
 * high-availability cluster, to the peer node or the cluster's log database. */
#ifndef TARV_LOG_H
#define TARV_LOG_H

#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_LOG_SOCKET        "/var/run/syslog"
#define TARV_LOG_RECORD_SIZE   1024
#define TARV_LOG_TEXTS_DIR     "/usr/tarv/tarvsdk/texts/"

/* Levels (syslog severities 6, 4 and 3). */
#define TARV_LOG_LEVEL_INFO    1
#define TARV_LOG_LEVEL_WARNING 2
#define TARV_LOG_LEVEL_ERROR   3

/* One event record as it is formatted onto the socket. */
typedef struct _tag_TARVLOGRECORD_ {
    int32_t facility; /* always 1 */
    int32_t severity;
    const char *timestamp; /* "%Y-%m-%dT%H:%M:%S", local time */
    const char *host;      /* read, not sent */
    const char *category;  /* by log type: "System", "Connection" ... */
    const char *message;   /* "user:\ttext" */
} TARVLOGRECORD;

/* Logs one event (levels 1 to 3 only); NULL strings read empty, empty ones as a blank.
 * 0, or -1 when the text cannot be made or a send fails. The event log never fails its
 * caller's operation: callers ignore the result. */
int TARVLogSet1(int logType, int level, unsigned eventId, const char *s1, const char *s2, const char *s3,
                const char *s4);
/* The event's text with @1 to @4 replaced, as a new heap string the caller frees; NULL
 * when the text is missing or empty. The strings must not be NULL. */
char *TARVLogEventTextGet(unsigned eventId, const char *lang, const char *s1, const char *s2, const char *s3,
                          const char *s4);
/* Builds the record and sends it to the local daemon, one connection per event; every
 * wait is bounded. 0 or -1. */
int TARVLogSyslogSend(int logType, int level, const char *text);
/* Writes exactly 1,024 bytes: "<priority>timestamp category message", cut and padded
 * with NUL. 0 or -1. */
int TARVLogSyslogSocketWrite(int fd, const TARVLOGRECORD *pRecord);
/* The user named in records, in a static buffer: USERNAME when set (programs running as
 * root set it to the user they act for), else the effective user's name; "root" reads
 * "SYSTEM". */
const char *TARVLogUserNameGet(void);
/* t as local "%Y/%m/%d %H:%M:%S" in a static buffer. */
const char *TARVLogTimeFormat(time_t t);

#ifdef __cplusplus
}
#endif

#endif
