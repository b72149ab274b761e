/* Extended file status (creation time, attribute word, case-insensitive lookup) and
 * file times. The platform's own status and time calls are reached through the platform
 * layer (tarv/platform.h). */
#ifndef TARV_FILE_STAT_H
#define TARV_FILE_STAT_H

#include <stdint.h>
#include <sys/stat.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a status call fills. */
#define TARVST_STAT_BASIC   0x1        /* the status record st */
#define TARVST_STAT_ATTR    0x2        /* the attribute word */
#define TARVST_STAT_CRTIME  0x8        /* the creation time */
#define TARVST_IS_CASELESS  0x10000000 /* look the path up ignoring case */

/* Bits of the attribute word. */
#define TARVST_ATTR_ARCHIVE 0x2
#define TARVST_ATTR_HIDDEN  0x4
#define TARVST_ATTR_SYSTEM  0x8

/* The extended status. It never leaves the process, so it holds the native status
 * record. A creation time whose seconds are 0 or -1 is absent; the status functions
 * then store the earliest of the other times in its place. Zero it before a call. */
typedef struct _tag_TARVSTAT_ {
    struct stat st;
    struct timespec crtime;
    uint32_t attr; /* TARVST_ATTR_*; 0 where the file system keeps none */
} TARVSTAT;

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
