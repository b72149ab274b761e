/* Extended file status (creation time, attribute word, case-insensitive lookup) and
 * file times. The platform's own status and time calls are reached through the platform
 * layer (tarv/platform.h). */
#ifndef TARV_FILE_STAT_H
#define TARV_FILE_STAT_H

#include <stdint.h>
#include <sys/stat.h>
#include <time.h>

#include "tarv/platform.h" /* TARVSTAT and its flags */

#ifdef __cplusplus
extern "C" {
#endif

/* Times for TLIBCFileUTime, in this order. */
typedef struct _tag_TLIBFILETIMES_ {
    struct timespec atime;
    struct timespec mtime;
    struct timespec crtime;
} TLIBFILETIMES;

#define TLIB_UTIME_TIMES    0x1    /* set access and modification time */
#define TLIB_UTIME_CRTIME   0x2    /* set the creation time */
#define TLIB_UTIME_NOFOLLOW 0x1000 /* do not follow a final symbolic link */
#define TLIB_UTIME_LOG      0x2000 /* log failures */

/* 0, or -1: 0x0D00 for a NULL argument or a caseless flag given to a function that does
 * not take it (0xD900 for a descriptor), 0x0A00 when the status cannot be read (errno
 * then tells why). */
int TLIBCFileStat(const char *szFilePath, int flags, TARVSTAT *pSt);
int TLIBCFileLStat(const char *szFilePath, int flags, TARVSTAT *pSt);
int TLIBCFileFStat(int fd, int flags, TARVSTAT *pSt);
int TLIBCFileStatCaseless(const char *szFilePath, int flags, TARVSTAT *pSt);
int TLIBCFileLStatCaseless(const char *szFilePath, int flags, TARVSTAT *pSt);

/* The creation time of a path (links followed), or the earliest of the other times of
 * pKnown (when given) or of the path itself where the file system keeps none. */
int TLIBCFileCreateTimeGet(const char *szFilePath, const TARVSTAT *pKnown, int blCaseless,
                           struct timespec *pTimeSpec);

/* Sets the times that flags name (NULL times with TLIB_UTIME_TIMES: now). 0, or -1:
 * 0x0D00 for a NULL path or for TLIB_UTIME_CRTIME without times, 0xD900 when the
 * change is not permitted or not supported here, 0x8100 for other failures. */
int TLIBCFileUTime(const char *szFilePath, int flags, const TLIBFILETIMES *pTime);

#ifdef __cplusplus
}
#endif

#endif
